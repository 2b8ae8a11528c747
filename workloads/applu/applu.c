/*
 * applu: a symmetric successive over-relaxation (SSOR) solver for five coupled
 * nonlinear equations on a three-dimensional grid.
 *
 * The equations are those of a compressible, heat-conducting gas in
 * conservative form: density, the three momentum components and the total
 * energy per unit volume.  The operator is
 *
 *     A(u) = sum_d dF_d(u)/dx_d  -  nu (.) laplace q(u)  +  eps4 * h^-1 * d4(u)
 *
 * with F_d the inviscid flux in direction d (central differences), q(u) the
 * "primitive" vector (density, velocity, internal energy) whose Laplacian
 * stands for viscosity and heat conduction, and d4 a fourth-difference
 * artificial dissipation with the usual one-sided rows next to the walls.
 *
 * The right-hand side is manufactured: a smooth polynomial field u* fixes the
 * boundary values and frct = A(u*) is evaluated with the same discrete
 * operator, so the discrete solution is u* itself at every grid point and the
 * final error norms show how far the iteration has converged.
 *
 * Each iteration linearises A around the current state and relaxes
 *
 *     (I + dt J) du = dt (frct - A(u))
 *
 * with an SSOR sweep pair: a lower-triangular sweep in increasing (k, j, i)
 * order and an upper-triangular sweep in decreasing order.  J is formed point
 * by point: every grid point carries a dense 5x5 diagonal block (viscous and
 * conductive terms) and six 5x5 neighbour blocks (inviscid flux Jacobians plus
 * viscous terms); the diagonal block is factored by Gaussian elimination at
 * every point in both sweeps.
 *
 * Input on standard input, "keyword value" lines ('#' starts a comment):
 *     nx ny nz      grid points per direction, walls included (8..64)
 *     itmax         number of SSOR iterations
 *     inorm         print residual norms every inorm iterations
 *     dt            pseudo-time step
 *     omega         relaxation factor (0 < omega < 2)
 *
 * Only + - * / and sqrt are used, so the output is the same bit for bit on
 * every IEEE machine built with -ffp-contract=off.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

#define NC 5                    /* equations per grid point */
#define MINN 8
#define MAXN 64

/* Gas constants: the heat capacity ratio gamma and gamma - 1. */
static const double GAMMA = 1.4;
static const double C2 = 0.4;

/* Diffusion coefficient of each equation: mass, momentum (viscosity), heat. */
static const double NU[NC] = {0.10, 0.15, 0.15, 0.15, 0.20};

/* Strength of the fourth-difference dissipation. */
static const double EPS4 = 0.02;

/*
 * The manufactured solution: per equation, the coefficients of
 * 1, x, y, z, x^2, y^2, z^2, x^3, y^3, z^3, x^4, y^4, z^4 on the unit cube.
 * Density and pressure stay well above zero everywhere in the cube.
 */
static const double CE[NC][13] = {
    {1.00, 0.20, 0.15, 0.10, 0.10, -0.05, 0.08, 0.02, 0.03, -0.02, 0.01, 0.01, 0.02},
    {0.40, 0.10, -0.08, 0.05, -0.10, 0.06, 0.03, 0.05, -0.02, 0.01, 0.02, 0.01, -0.01},
    {-0.20, 0.05, 0.12, -0.06, 0.04, -0.07, 0.02, -0.01, 0.03, 0.02, 0.01, -0.02, 0.01},
    {0.15, -0.06, 0.04, 0.10, 0.03, 0.02, -0.09, 0.02, 0.01, 0.03, -0.01, 0.01, 0.02},
    {2.60, 0.30, 0.20, 0.25, 0.10, 0.12, -0.05, 0.04, 0.03, 0.02, 0.01, 0.02, 0.01},
};

typedef struct {
    int nx, ny, nz;
    int itmax, inorm;
    double dt, omega;
} Params;

static Params prm;
static double hx, hy, hz;
static double *u;               /* current state */
static double *rsd;             /* residual, then the correction in place */
static double *frct;            /* manufactured right-hand side */
static double *work;            /* A(u) */

static size_t Idx(int i, int j, int k)
{
    return (((size_t)k * (size_t)prm.ny + (size_t)j) * (size_t)prm.nx + (size_t)i) * NC;
}

/* ---------------------------------------------------------------- input */

static void Fail(const char *msg, const char *what)
{
    fprintf(stderr, "applu: %s%s%s\n", msg, what ? ": " : "", what ? what : "");
    exit(1);
}

static void ReadInput(void)
{
    static const char *const keys[] = {"nx", "ny", "nz", "itmax", "inorm", "dt", "omega"};
    double val[7];
    int seen[7] = {0};
    char line[256];
    int lineno = 0;

    while (fgets(line, sizeof line, stdin)) {
        char key[64], extra[8];
        double v;
        char *hash = strchr(line, '#');
        lineno++;
        if (hash)
            *hash = '\0';
        int n = sscanf(line, "%63s %lf %7s", key, &v, extra);
        if (n <= 0)
            continue;
        if (n != 2) {
            char where[96];
            snprintf(where, sizeof where, "line %d", lineno);
            Fail("expected 'keyword value'", where);
        }
        int found = -1;
        for (int q = 0; q < 7; q++)
            if (strcmp(key, keys[q]) == 0)
                found = q;
        if (found < 0)
            Fail("unknown keyword", key);
        val[found] = v;
        seen[found] = 1;
    }
    int any = 0;
    for (int q = 0; q < 7; q++)
        any |= seen[q];
    if (!any)
        Fail("no parameters on standard input (nx, ny, nz, itmax, inorm, dt, omega)", NULL);
    for (int q = 0; q < 7; q++)
        if (!seen[q])
            Fail("missing keyword in input", keys[q]);

    /* The counts: in range before the conversion, then whole. */
    for (int q = 0; q < 5; q++)
        if (!(val[q] >= 0.0 && val[q] <= 1.0e6) || val[q] != (double)(int)val[q])
            Fail("not a whole number from 0 to 1000000", keys[q]);
    prm.nx = (int)val[0];
    prm.ny = (int)val[1];
    prm.nz = (int)val[2];
    prm.itmax = (int)val[3];
    prm.inorm = (int)val[4];
    prm.dt = val[5];
    prm.omega = val[6];
    if (prm.nx < MINN || prm.nx > MAXN || prm.ny < MINN || prm.ny > MAXN || prm.nz < MINN ||
        prm.nz > MAXN)
        Fail("grid sizes must be between 8 and 64", NULL);
    if (prm.itmax < 1 || prm.itmax > 100000)
        Fail("itmax must be between 1 and 100000", NULL);
    if (prm.inorm < 1)
        Fail("inorm must be at least 1", NULL);
    if (!(prm.dt > 0.0 && prm.dt < 1.0e6))
        Fail("dt must be positive", NULL);
    if (!(prm.omega > 0.0 && prm.omega < 2.0))
        Fail("omega must lie between 0 and 2", NULL);
}

/* ------------------------------------------------------- the gas physics */

static void Exact(int i, int j, int k, double *w)
{
    double x = (double)i * hx, y = (double)j * hy, z = (double)k * hz;
    for (int m = 0; m < NC; m++) {
        const double *c = CE[m];
        w[m] = c[0] + x * (c[1] + x * (c[4] + x * (c[7] + x * c[10]))) +
               y * (c[2] + y * (c[5] + y * (c[8] + y * c[11]))) +
               z * (c[3] + z * (c[6] + z * (c[9] + z * c[12])));
    }
}

static double Pressure(const double *w)
{
    return C2 * (w[4] - 0.5 * (w[1] * w[1] + w[2] * w[2] + w[3] * w[3]) / w[0]);
}

/* Inviscid flux in direction d (1, 2, 3 = x, y, z). */
static void Flux(const double *w, int d, double *f)
{
    double ri = 1.0 / w[0];
    double vel = w[d] * ri;
    double p = C2 * (w[4] - 0.5 * (w[1] * w[1] + w[2] * w[2] + w[3] * w[3]) * ri);
    f[0] = w[d];
    f[1] = w[1] * vel;
    f[2] = w[2] * vel;
    f[3] = w[3] * vel;
    f[d] += p;
    f[4] = (w[4] + p) * vel;
}

/* The diffused vector: density, velocity, internal energy per unit mass. */
static void Primitive(const double *w, double *q)
{
    double ri = 1.0 / w[0];
    q[0] = w[0];
    q[1] = w[1] * ri;
    q[2] = w[2] * ri;
    q[3] = w[3] * ri;
    q[4] = w[4] * ri - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

/* dF_d/dw, the flux Jacobian of the Euler equations. */
static void FluxJacobian(const double *w, int d, double a[NC][NC])
{
    double ri = 1.0 / w[0];
    double vel[4] = {0.0, w[1] * ri, w[2] * ri, w[3] * ri};
    double vd = vel[d];
    double q2 = vel[1] * vel[1] + vel[2] * vel[2] + vel[3] * vel[3];
    double phi = 0.5 * C2 * q2;
    double p = C2 * (w[4] - 0.5 * w[0] * q2);
    double h = (w[4] + p) * ri;

    for (int c = 0; c < NC; c++)
        a[0][c] = 0.0;
    a[0][d] = 1.0;
    for (int r = 1; r <= 3; r++) {
        a[r][0] = -vel[r] * vd;
        for (int c = 1; c <= 3; c++)
            a[r][c] = 0.0;
        a[r][d] += vel[r];
        a[r][r] += vd;
        a[r][4] = 0.0;
    }
    a[d][0] += phi;
    for (int c = 1; c <= 3; c++)
        a[d][c] -= C2 * vel[c];
    a[d][4] = C2;
    a[4][0] = vd * (phi - h);
    for (int c = 1; c <= 3; c++)
        a[4][c] = -C2 * vel[c] * vd;
    a[4][d] += h;
    a[4][4] = GAMMA * vd;
}

/* diag(NU) * dq/dw: the viscous and conductive Jacobian. */
static void DiffusionJacobian(const double *w, double a[NC][NC])
{
    double ri = 1.0 / w[0];
    double ri2 = ri * ri;
    double mm = w[1] * w[1] + w[2] * w[2] + w[3] * w[3];
    for (int r = 0; r < NC; r++)
        for (int c = 0; c < NC; c++)
            a[r][c] = 0.0;
    a[0][0] = NU[0];
    for (int r = 1; r <= 3; r++) {
        a[r][0] = -NU[r] * w[r] * ri2;
        a[r][r] = NU[r] * ri;
    }
    a[4][0] = NU[4] * (-w[4] * ri2 + mm * ri2 * ri);
    a[4][1] = -NU[4] * w[1] * ri2;
    a[4][2] = -NU[4] * w[2] * ri2;
    a[4][3] = -NU[4] * w[3] * ri2;
    a[4][4] = NU[4] * ri;
}

/* ------------------------------------------------------------ the operator */

/*
 * One line of the grid in direction d: gather the n states, add the
 * direction's share of A to out at the interior points of the line.
 */
static void LineOperator(const double *w, double *out, size_t base, size_t stride, int n, int d,
                         double h)
{
    double line[MAXN][NC], f[MAXN][NC], q[MAXN][NC];
    double c1 = 1.0 / (2.0 * h), c2 = 1.0 / (h * h), c4 = EPS4 / h;

    for (int i = 0; i < n; i++) {
        const double *p = w + base + (size_t)i * stride;
        for (int m = 0; m < NC; m++)
            line[i][m] = p[m];
        Flux(line[i], d, f[i]);
        Primitive(line[i], q[i]);
    }
    for (int i = 1; i < n - 1; i++) {
        double *o = out + base + (size_t)i * stride;
        for (int m = 0; m < NC; m++) {
            double d4;
            if (i == 1)
                d4 = 5.0 * line[1][m] - 4.0 * line[2][m] + line[3][m];
            else if (i == 2)
                d4 = -4.0 * line[1][m] + 6.0 * line[2][m] - 4.0 * line[3][m] + line[4][m];
            else if (i == n - 3)
                d4 = line[n - 5][m] - 4.0 * line[n - 4][m] + 6.0 * line[n - 3][m] -
                     4.0 * line[n - 2][m];
            else if (i == n - 2)
                d4 = line[n - 4][m] - 4.0 * line[n - 3][m] + 5.0 * line[n - 2][m];
            else
                d4 = line[i - 2][m] - 4.0 * line[i - 1][m] + 6.0 * line[i][m] -
                     4.0 * line[i + 1][m] + line[i + 2][m];
            o[m] += (f[i + 1][m] - f[i - 1][m]) * c1 -
                    NU[m] * (q[i + 1][m] - 2.0 * q[i][m] + q[i - 1][m]) * c2 + c4 * d4;
        }
    }
}

/* out = A(w) at the interior points, zero on the walls. */
static void ApplyOperator(const double *w, double *out)
{
    int nx = prm.nx, ny = prm.ny, nz = prm.nz;
    memset(out, 0, (size_t)nx * ny * nz * NC * sizeof(double));
    for (int k = 1; k < nz - 1; k++)
        for (int j = 1; j < ny - 1; j++)
            LineOperator(w, out, Idx(0, j, k), NC, nx, 1, hx);
    for (int k = 1; k < nz - 1; k++)
        for (int i = 1; i < nx - 1; i++)
            LineOperator(w, out, Idx(i, 0, k), (size_t)nx * NC, ny, 2, hy);
    for (int j = 1; j < ny - 1; j++)
        for (int i = 1; i < nx - 1; i++)
            LineOperator(w, out, Idx(i, j, 0), (size_t)nx * ny * NC, nz, 3, hz);
}

/* rsd = frct - A(u) */
static void Residual(void)
{
    size_t total = (size_t)prm.nx * prm.ny * prm.nz * NC;
    ApplyOperator(u, work);
    for (size_t s = 0; s < total; s++)
        rsd[s] = frct[s] - work[s];
    /* A is only defined inside; the walls carry no residual. */
    for (int k = 0; k < prm.nz; k++)
        for (int j = 0; j < prm.ny; j++)
            for (int i = 0; i < prm.nx; i++)
                if (i == 0 || j == 0 || k == 0 || i == prm.nx - 1 || j == prm.ny - 1 ||
                    k == prm.nz - 1)
                    for (int m = 0; m < NC; m++)
                        rsd[Idx(i, j, k) + m] = 0.0;
}

/* Root mean square of each component of v over the interior. */
static void Norms(const double *v, double nrm[NC])
{
    double sum[NC] = {0.0, 0.0, 0.0, 0.0, 0.0};
    for (int k = 1; k < prm.nz - 1; k++)
        for (int j = 1; j < prm.ny - 1; j++)
            for (int i = 1; i < prm.nx - 1; i++) {
                const double *p = v + Idx(i, j, k);
                for (int m = 0; m < NC; m++)
                    sum[m] += p[m] * p[m];
            }
    double count = (double)(prm.nx - 2) * (double)(prm.ny - 2) * (double)(prm.nz - 2);
    for (int m = 0; m < NC; m++)
        nrm[m] = sqrt(sum[m] / count);
}

/* -------------------------------------------------------- the block sweeps */

/* Solve a x = b in place (b becomes x) by Gaussian elimination, a is destroyed. */
static void Solve5(double a[NC][NC], double *b)
{
    for (int c = 0; c < NC; c++) {
        double inv = 1.0 / a[c][c];
        for (int r = c + 1; r < NC; r++) {
            double f = a[r][c] * inv;
            for (int q = c + 1; q < NC; q++)
                a[r][q] -= f * a[c][q];
            b[r] -= f * b[c];
        }
    }
    for (int r = NC - 1; r >= 0; r--) {
        double s = b[r];
        for (int q = r + 1; q < NC; q++)
            s -= a[r][q] * b[q];
        b[r] = s / a[r][r];
    }
}

/* The diagonal block I + dt * sum_d 2 diag(NU) dq/dw / h_d^2 at state w. */
static void DiagonalBlock(const double *w, double a[NC][NC])
{
    double dq[NC][NC];
    double s = prm.dt * 2.0 * (1.0 / (hx * hx) + 1.0 / (hy * hy) + 1.0 / (hz * hz));
    DiffusionJacobian(w, dq);
    for (int r = 0; r < NC; r++)
        for (int c = 0; c < NC; c++)
            a[r][c] = s * dq[r][c] + (r == c ? 1.0 : 0.0);
}

/*
 * acc += omega * B v, with B the block that couples a point to its neighbour
 * with state w in direction d: dt * (sign * dF_d/dw / (2h) - diag(NU) dq/dw / h^2),
 * sign -1 for the lower neighbour and +1 for the upper one.
 */
static void AddNeighbour(const double *w, const double *v, int d, double h, double sign,
                         double *acc)
{
    double jf[NC][NC], dq[NC][NC];
    double cf = sign * prm.dt / (2.0 * h), cv = prm.dt / (h * h);
    FluxJacobian(w, d, jf);
    DiffusionJacobian(w, dq);
    for (int r = 0; r < NC; r++) {
        double s = 0.0;
        for (int c = 0; c < NC; c++)
            s += (cf * jf[r][c] - cv * dq[r][c]) * v[c];
        acc[r] += prm.omega * s;
    }
}

/* Lower sweep: v_p = D_p^-1 (rsd_p - omega * sum of lower neighbour blocks times v). */
static void LowerSweep(void)
{
    size_t sx = NC, sy = (size_t)prm.nx * NC, sz = (size_t)prm.nx * prm.ny * NC;
    for (int k = 1; k < prm.nz - 1; k++)
        for (int j = 1; j < prm.ny - 1; j++)
            for (int i = 1; i < prm.nx - 1; i++) {
                size_t p = Idx(i, j, k);
                double acc[NC] = {0.0, 0.0, 0.0, 0.0, 0.0};
                double dg[NC][NC], b[NC];
                if (i > 1)
                    AddNeighbour(u + p - sx, rsd + p - sx, 1, hx, -1.0, acc);
                if (j > 1)
                    AddNeighbour(u + p - sy, rsd + p - sy, 2, hy, -1.0, acc);
                if (k > 1)
                    AddNeighbour(u + p - sz, rsd + p - sz, 3, hz, -1.0, acc);
                DiagonalBlock(u + p, dg);
                for (int m = 0; m < NC; m++)
                    b[m] = rsd[p + m] - acc[m];
                Solve5(dg, b);
                for (int m = 0; m < NC; m++)
                    rsd[p + m] = b[m];
            }
}

/* Upper sweep: v_p -= D_p^-1 (omega * sum of upper neighbour blocks times v). */
static void UpperSweep(void)
{
    size_t sx = NC, sy = (size_t)prm.nx * NC, sz = (size_t)prm.nx * prm.ny * NC;
    for (int k = prm.nz - 2; k >= 1; k--)
        for (int j = prm.ny - 2; j >= 1; j--)
            for (int i = prm.nx - 2; i >= 1; i--) {
                size_t p = Idx(i, j, k);
                double acc[NC] = {0.0, 0.0, 0.0, 0.0, 0.0};
                double dg[NC][NC];
                if (i < prm.nx - 2)
                    AddNeighbour(u + p + sx, rsd + p + sx, 1, hx, 1.0, acc);
                if (j < prm.ny - 2)
                    AddNeighbour(u + p + sy, rsd + p + sy, 2, hy, 1.0, acc);
                if (k < prm.nz - 2)
                    AddNeighbour(u + p + sz, rsd + p + sz, 3, hz, 1.0, acc);
                DiagonalBlock(u + p, dg);
                Solve5(dg, acc);
                for (int m = 0; m < NC; m++)
                    rsd[p + m] -= acc[m];
            }
}

/* ------------------------------------------------------------------- setup */

/* Exact values on the walls, a blend of the opposite walls inside. */
static void InitialState(void)
{
    int nx = prm.nx, ny = prm.ny, nz = prm.nz;
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                double *p = u + Idx(i, j, k);
                if (i == 0 || j == 0 || k == 0 || i == nx - 1 || j == ny - 1 || k == nz - 1) {
                    Exact(i, j, k, p);
                    continue;
                }
                double x = (double)i * hx, y = (double)j * hy, z = (double)k * hz;
                double w0[NC], w1[NC];
                double blend[NC] = {0.0, 0.0, 0.0, 0.0, 0.0};
                Exact(0, j, k, w0);
                Exact(nx - 1, j, k, w1);
                for (int m = 0; m < NC; m++)
                    blend[m] += (1.0 - x) * w0[m] + x * w1[m];
                Exact(i, 0, k, w0);
                Exact(i, ny - 1, k, w1);
                for (int m = 0; m < NC; m++)
                    blend[m] += (1.0 - y) * w0[m] + y * w1[m];
                Exact(i, j, 0, w0);
                Exact(i, j, nz - 1, w1);
                for (int m = 0; m < NC; m++)
                    blend[m] += (1.0 - z) * w0[m] + z * w1[m];
                for (int m = 0; m < NC; m++)
                    p[m] = blend[m] / 3.0;
            }
}

static void ManufacturedForcing(void)
{
    for (int k = 0; k < prm.nz; k++)
        for (int j = 0; j < prm.ny; j++)
            for (int i = 0; i < prm.nx; i++)
                Exact(i, j, k, work + Idx(i, j, k));
    ApplyOperator(work, frct);
}

/* Trapezoidal integral of the pressure over the middle plane in z. */
static double PressureIntegral(void)
{
    int k = prm.nz / 2;
    double s = 0.0;
    for (int j = 0; j < prm.ny; j++)
        for (int i = 0; i < prm.nx; i++) {
            double wgt = ((i == 0 || i == prm.nx - 1) ? 0.5 : 1.0) *
                         ((j == 0 || j == prm.ny - 1) ? 0.5 : 1.0);
            s += wgt * Pressure(u + Idx(i, j, k));
        }
    return s * hx * hy;
}

static void PrintNorms(const char *label, const double nrm[NC])
{
    printf("%s", label);
    for (int m = 0; m < NC; m++)
        printf(" %.10e", nrm[m]);
    printf("\n");
}

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;                 /* everything comes from standard input */
    ReadInput();

    hx = 1.0 / (double)(prm.nx - 1);
    hy = 1.0 / (double)(prm.ny - 1);
    hz = 1.0 / (double)(prm.nz - 1);
    size_t total = (size_t)prm.nx * prm.ny * prm.nz * NC;
    u = calloc(total, sizeof(double));
    rsd = calloc(total, sizeof(double));
    frct = calloc(total, sizeof(double));
    work = calloc(total, sizeof(double));
    if (!u || !rsd || !frct || !work)
        Fail("out of memory", NULL);

    printf("applu: SSOR on a %d x %d x %d grid, %d iterations, dt %.4f, omega %.4f\n", prm.nx,
           prm.ny, prm.nz, prm.itmax, prm.dt, prm.omega);

    ManufacturedForcing();
    InitialState();

    double nrm[NC];
    Residual();
    Norms(rsd, nrm);
    PrintNorms("initial residual  ", nrm);

    double relax = prm.omega * (2.0 - prm.omega);
    for (int it = 1; it <= prm.itmax; it++) {
        for (size_t s = 0; s < total; s++)
            rsd[s] *= prm.dt;
        LowerSweep();
        UpperSweep();
        for (int k = 1; k < prm.nz - 1; k++)
            for (int j = 1; j < prm.ny - 1; j++)
                for (int i = 1; i < prm.nx - 1; i++) {
                    size_t p = Idx(i, j, k);
                    for (int m = 0; m < NC; m++)
                        u[p + m] += relax * rsd[p + m];
                }
        Residual();
        Norms(rsd, nrm);
        for (int m = 0; m < NC; m++)
            if (!(nrm[m] < 1.0e30))
                Fail("the iteration diverged: try a smaller dt or omega", NULL);
        if (it % prm.inorm == 0 || it == prm.itmax) {
            char label[32];
            snprintf(label, sizeof label, "iteration %5d   ", it);
            PrintNorms(label, nrm);
        }
    }

    Norms(rsd, nrm);
    PrintNorms("final residual    ", nrm);
    for (int k = 0; k < prm.nz; k++)
        for (int j = 0; j < prm.ny; j++)
            for (int i = 0; i < prm.nx; i++) {
                double ex[NC];
                size_t p = Idx(i, j, k);
                Exact(i, j, k, ex);
                for (int m = 0; m < NC; m++)
                    work[p + m] = u[p + m] - ex[m];
            }
    Norms(work, nrm);
    PrintNorms("final error       ", nrm);
    printf("pressure integral  %.10e\n", PressureIntegral());

    free(u);
    free(rsd);
    free(frct);
    free(work);
    return 0;
}
