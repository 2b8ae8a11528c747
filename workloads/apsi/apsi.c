/*
 * apsi: a small mesoscale model of the lower atmosphere over a heated patch of
 * land, with a chimney that releases a pollutant.
 *
 * The box is periodic in x and y and bounded by a rigid ground and lid.  The
 * fields sit on a staggered grid: potential temperature T and the pollutant
 * concentration c at the cell centres, the wind components u, v, w on the
 * faces.  Every time step
 *   - advects T and c in flux form, upwind or with a van Leer flux limiter,
 *   - advects the wind first-order upwind in advective form,
 *   - diffuses everything (horizontal and vertical eddy diffusivities),
 *   - adds buoyancy, the Coriolis force towards a geostrophic wind, the
 *     surface heat flux of the patch, the chimney's emission, first-order
 *     decay and dry deposition of the pollutant at the ground,
 *   - projects the wind onto a divergence-free field: the pressure Poisson
 *     equation is solved by a two-dimensional FFT in the horizontal and one
 *     tridiagonal system per horizontal wavenumber in the vertical.
 *
 * The FFT is ours, and so are its twiddle factors (Taylor series for sine and
 * cosine on the first octant, symmetry for the rest) and the exponential that
 * shapes the heated patch and the plume source: the program uses only
 * + - * / and sqrt, so its output is the same bit for bit on every IEEE
 * machine built with -ffp-contract=off.
 *
 * Input on standard input, "keyword value" lines ('#' starts a comment); see
 * the table Keys below.  Statistics of every field are printed every
 * "output" steps.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

#include "portable_math.h"

#define PI 3.14159265358979323846
#define GRAVITY 9.81
#define THETA0 300.0            /* reference potential temperature, K */

typedef struct {
    const char *name;
    double *value;
    double lo, hi;              /* accepted range, both ends included */
    int whole;                  /* must be a whole number */
} Key;

typedef struct {
    double nx, ny, nz, steps, output, advection;
    double dx, dy, dz, dt;
    double ug, vg, coriolis, lapse;
    double kh, kv;
    double heat, patch_x, patch_y, patch_radius;
    double source_x, source_y, source_z, source_rate, source_sigma;
    double decay, deposition;
} Params;

static Params prm;

static const Key Keys[] = {
    {"nx", &prm.nx, 8, 256, 1},               /* horizontal points, powers of two */
    {"ny", &prm.ny, 8, 256, 1},
    {"nz", &prm.nz, 2, 128, 1},               /* levels */
    {"steps", &prm.steps, 1, 1000000, 1},
    {"output", &prm.output, 1, 1000000, 1},   /* statistics every this many steps */
    {"advection", &prm.advection, 0, 1, 1},   /* scalars: 0 upwind, 1 van Leer limited */
    {"dx", &prm.dx, 1, 1e6, 0},               /* grid spacing, m */
    {"dy", &prm.dy, 1, 1e6, 0},
    {"dz", &prm.dz, 1, 1e5, 0},
    {"dt", &prm.dt, 1e-3, 1e4, 0},            /* time step, s */
    {"ug", &prm.ug, -100, 100, 0},            /* geostrophic wind, m/s */
    {"vg", &prm.vg, -100, 100, 0},
    {"coriolis", &prm.coriolis, -1e-3, 1e-3, 0},
    {"lapse", &prm.lapse, 0, 0.1, 0},         /* background d(theta)/dz, K/m */
    {"kh", &prm.kh, 0, 1e5, 0},               /* eddy diffusivities, m^2/s */
    {"kv", &prm.kv, 0, 1e4, 0},
    {"heat", &prm.heat, -10, 10, 0},          /* surface heat flux of the patch, K m/s */
    {"patch_x", &prm.patch_x, -1e9, 1e9, 0},  /* patch centre and radius, m */
    {"patch_y", &prm.patch_y, -1e9, 1e9, 0},
    {"patch_radius", &prm.patch_radius, 1, 1e9, 0},
    {"source_x", &prm.source_x, -1e9, 1e9, 0},  /* chimney, m */
    {"source_y", &prm.source_y, -1e9, 1e9, 0},
    {"source_z", &prm.source_z, 0, 1e9, 0},
    {"source_rate", &prm.source_rate, 0, 1e9, 0},   /* emission, units/s */
    {"source_sigma", &prm.source_sigma, 1, 1e9, 0}, /* plume source width, m */
    {"decay", &prm.decay, 0, 1, 0},           /* first-order decay rate, 1/s */
    {"deposition", &prm.deposition, 0, 10, 0},  /* dry deposition velocity, m/s */
};
#define NKEYS ((int)(sizeof Keys / sizeof Keys[0]))

static int nx, ny, nz, nxy, ncell;
static double dx, dy, dz, dt;

static double *u, *v, *w;       /* w has nz+1 levels: faces 0 (ground) .. nz (lid) */
static double *T, *c;
static double *tu, *tv, *tw, *tT, *tc;      /* tendencies */
static double *phi;             /* pressure (times 1/density) */
static double *srcfield;        /* emission per unit volume, units/(m^3 s) */
static double *surfheat;        /* surface heat flux per column, K m/s */
static double *thetabg;         /* background potential temperature per level */
static double *fre, *fim;       /* Fourier-space work arrays, nxy * nz */
static double *twx_re, *twx_im, *twy_re, *twy_im;
static double *line_re, *line_im;
static double *tri_c, *tri_re, *tri_im;
static double deposited, emitted, decayed;

static int Idx(int i, int j, int k) { return (k * ny + j) * nx + i; }

/* ---------------------------------------------------------------- input */

static void Fail(const char *msg, const char *what)
{
    fprintf(stderr, "apsi: %s%s%s\n", msg, what ? ": " : "", what ? what : "");
    exit(1);
}

static void ReadInput(void)
{
    int seen[NKEYS] = {0};
    char line[256];
    int lineno = 0;

    while (fgets(line, sizeof line, stdin)) {
        char key[64], extra[8];
        double val;
        char *hash = strchr(line, '#');
        lineno++;
        if (hash)
            *hash = '\0';
        int n = sscanf(line, "%63s %lf %7s", key, &val, extra);
        if (n <= 0)
            continue;
        if (n != 2) {
            char where[32];
            snprintf(where, sizeof where, "line %d", lineno);
            Fail("expected 'keyword value'", where);
        }
        int q = 0;
        while (q < NKEYS && strcmp(Keys[q].name, key) != 0)
            q++;
        if (q == NKEYS)
            Fail("unknown keyword", key);
        if (!(val >= Keys[q].lo && val <= Keys[q].hi))
            Fail("value out of range", key);
        if (Keys[q].whole && val != (double)(long)val)
            Fail("not a whole number", key);
        *Keys[q].value = val;
        seen[q] = 1;
    }
    int any = 0;
    for (int q = 0; q < NKEYS; q++)
        any |= seen[q];
    if (!any)
        Fail("no parameters on standard input (see apsi.in for the keywords)", NULL);
    for (int q = 0; q < NKEYS; q++)
        if (!seen[q])
            Fail("missing keyword in input", Keys[q].name);

    nx = (int)prm.nx;
    ny = (int)prm.ny;
    nz = (int)prm.nz;
    if ((nx & (nx - 1)) != 0 || (ny & (ny - 1)) != 0)
        Fail("nx and ny must be powers of two", NULL);
    nxy = nx * ny;
    ncell = nxy * nz;
    dx = prm.dx;
    dy = prm.dy;
    dz = prm.dz;
    dt = prm.dt;
}

/* ------------------------------------------------- elementary functions */

/*
 * Sine and cosine of x in [0, pi/4] by their Taylor series, the terms summed
 * from the smallest up so that rounding stays within an ulp or so.
 */
static void SinCosOctant(double x, double *s, double *co)
{
    enum { TERMS = 12 };
    double x2 = x * x;
    double ts[TERMS], tc[TERMS];
    ts[0] = x;
    tc[0] = 1.0;
    for (int k = 1; k < TERMS; k++) {
        ts[k] = -ts[k - 1] * x2 / (double)((2 * k) * (2 * k + 1));
        tc[k] = -tc[k - 1] * x2 / (double)((2 * k - 1) * (2 * k));
    }
    double sum_s = 0.0, sum_c = 0.0;
    for (int k = TERMS - 1; k >= 0; k--) {
        sum_s += ts[k];
        sum_c += tc[k];
    }
    *s = sum_s;
    *co = sum_c;
}

/*
 * cos and sin of 2 pi k / n for k = 0 .. n-1 (n a power of two, at least 8):
 * the series on the first octant, the rest by exact symmetries, so that the
 * table is symmetric to the last bit.
 */
static void Twiddles(int n, double *re, double *im)
{
    int e = n / 8;
    for (int k = 0; k <= e; k++) {
        double s, co;
        SinCosOctant(2.0 * PI * (double)k / (double)n, &s, &co);
        re[k] = co;
        im[k] = s;
    }
    /* Second octant: cos(pi/2 - x) = sin x. */
    for (int k = e + 1; k <= 2 * e; k++) {
        re[k] = im[2 * e - k];
        im[k] = re[2 * e - k];
    }
    /* Second quadrant: cos(pi - x) = -cos x, sin(pi - x) = sin x. */
    for (int k = 2 * e + 1; k <= 4 * e; k++) {
        re[k] = -re[4 * e - k];
        im[k] = im[4 * e - k];
    }
    /* Lower half plane: the conjugates. */
    for (int k = 4 * e + 1; k < n; k++) {
        re[k] = re[n - k];
        im[k] = -im[n - k];
    }
}

/* ------------------------------------------------------------------- FFT */

/*
 * In-place radix-2 transform of n complex points; sign -1 forward
 * (kernel e^{-i 2 pi jk/n}), +1 backward, unscaled.
 */
static void Fft(double *re, double *im, int n, const double *twre, const double *twim, int sign)
{
    for (int i = 1, j = 0; i < n; i++) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            double t = re[i];
            re[i] = re[j];
            re[j] = t;
            t = im[i];
            im[i] = im[j];
            im[j] = t;
        }
    }
    for (int len = 2; len <= n; len <<= 1) {
        int half = len >> 1, step = n / len;
        for (int start = 0; start < n; start += len)
            for (int k = 0; k < half; k++) {
                double wr = twre[k * step];
                double wi = sign < 0 ? -twim[k * step] : twim[k * step];
                int a = start + k, b = a + half;
                double xr = re[b] * wr - im[b] * wi;
                double xi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
    }
}

/* Two-dimensional transform of every level of (fre, fim). */
static void Fft2(int sign)
{
    for (int k = 0; k < nz; k++) {
        double *pr = fre + (size_t)k * nxy, *pi = fim + (size_t)k * nxy;
        for (int j = 0; j < ny; j++)
            Fft(pr + j * nx, pi + j * nx, nx, twx_re, twx_im, sign);
        for (int i = 0; i < nx; i++) {
            for (int j = 0; j < ny; j++) {
                line_re[j] = pr[j * nx + i];
                line_im[j] = pi[j * nx + i];
            }
            Fft(line_re, line_im, ny, twy_re, twy_im, sign);
            for (int j = 0; j < ny; j++) {
                pr[j * nx + i] = line_re[j];
                pi[j * nx + i] = line_im[j];
            }
        }
    }
}

/* ------------------------------------------------------------- projection */

/*
 * Make the wind divergence-free: solve laplace(phi) = div(u)/dt with the same
 * stencils as the divergence and the gradient, then u -= dt grad(phi).
 * Horizontally periodic, so each horizontal Fourier mode decouples into a
 * tridiagonal system in the vertical with zero-flux rows at ground and lid.
 */
static void Project(void)
{
    double rdz2 = 1.0 / (dz * dz);
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                int im = (i - 1) & (nx - 1), jm = (j - 1) & (ny - 1);
                int p = Idx(i, j, k);
                double div = (u[p] - u[Idx(im, j, k)]) / dx + (v[p] - v[Idx(i, jm, k)]) / dy +
                             (w[p + nxy] - w[p]) / dz;
                fre[p] = div / dt;
                fim[p] = 0.0;
            }
    Fft2(-1);

    for (int my = 0; my < ny; my++)
        for (int mx = 0; mx < nx; mx++) {
            double lam = (2.0 * twx_re[mx] - 2.0) / (dx * dx) + (2.0 * twy_re[my] - 2.0) / (dy * dy);
            int col = my * nx + mx;
            /* Thomas algorithm; the mean mode is singular, so pin its ground value. */
            double b0 = (mx == 0 && my == 0) ? 1.0 : lam - rdz2;
            double c0 = (mx == 0 && my == 0) ? 0.0 : rdz2;
            double r0 = (mx == 0 && my == 0) ? 0.0 : fre[col];
            double i0 = (mx == 0 && my == 0) ? 0.0 : fim[col];
            tri_c[0] = c0 / b0;
            tri_re[0] = r0 / b0;
            tri_im[0] = i0 / b0;
            for (int k = 1; k < nz; k++) {
                double b = lam - (k == nz - 1 ? rdz2 : 2.0 * rdz2);
                double den = b - rdz2 * tri_c[k - 1];
                int p = k * nxy + col;
                tri_c[k] = (k == nz - 1) ? 0.0 : rdz2 / den;
                tri_re[k] = (fre[p] - rdz2 * tri_re[k - 1]) / den;
                tri_im[k] = (fim[p] - rdz2 * tri_im[k - 1]) / den;
            }
            fre[(nz - 1) * nxy + col] = tri_re[nz - 1];
            fim[(nz - 1) * nxy + col] = tri_im[nz - 1];
            for (int k = nz - 2; k >= 0; k--) {
                int p = k * nxy + col;
                fre[p] = tri_re[k] - tri_c[k] * fre[p + nxy];
                fim[p] = tri_im[k] - tri_c[k] * fim[p + nxy];
            }
        }

    Fft2(+1);
    double scale = 1.0 / (double)nxy;
    for (int p = 0; p < ncell; p++)
        phi[p] = fre[p] * scale;

    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                int ip = (i + 1) & (nx - 1), jp = (j + 1) & (ny - 1);
                int p = Idx(i, j, k);
                u[p] -= dt * (phi[Idx(ip, j, k)] - phi[p]) / dx;
                v[p] -= dt * (phi[Idx(i, jp, k)] - phi[p]) / dy;
                if (k > 0)
                    w[p] -= dt * (phi[p] - phi[p - nxy]) / dz;
            }
}

/* ------------------------------------------------------------- advection */

/* Van Leer's harmonic slope limiter. */
static double Limiter(double a, double b)
{
    double ab = a * b;
    return ab > 0.0 ? 2.0 * ab / (a + b) : 0.0;
}

/*
 * The value carried through a face with velocity vel and Courant number
 * |vel| dt / h: sm1, s0 | s1, s2 are the cells on both sides of the face.
 * have_m1 / have_2 tell whether the outer cells exist (they do not at the
 * ground and the lid, where the scheme falls back to first order).
 */
static double FaceValue(double vel, double courant, double sm1, double s0, double s1, double s2,
                        int have_m1, int have_2, int limited)
{
    if (vel >= 0.0) {
        double slope = (limited && have_m1) ? Limiter(s0 - sm1, s1 - s0) : 0.0;
        return s0 + 0.5 * (1.0 - courant) * slope;
    }
    double slope = (limited && have_2) ? Limiter(s1 - s0, s2 - s1) : 0.0;
    return s1 - 0.5 * (1.0 - courant) * slope;
}

/* tend += -div(vel s), in flux form. */
static void AdvectScalar(const double *s, double *tend)
{
    int limited = prm.advection != 0.0;
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                int p = Idx(i, j, k);
                int im = (i - 1) & (nx - 1), ip = (i + 1) & (nx - 1), ip2 = (i + 2) & (nx - 1);
                int jm = (j - 1) & (ny - 1), jp = (j + 1) & (ny - 1), jp2 = (j + 2) & (ny - 1);
                /* x face i+1/2 */
                double vel = u[p];
                double f = vel * FaceValue(vel, fabs(vel) * dt / dx, s[Idx(im, j, k)], s[p],
                                           s[Idx(ip, j, k)], s[Idx(ip2, j, k)], 1, 1, limited);
                tend[p] -= f / dx;
                tend[Idx(ip, j, k)] += f / dx;
                /* y face j+1/2 */
                vel = v[p];
                f = vel * FaceValue(vel, fabs(vel) * dt / dy, s[Idx(i, jm, k)], s[p],
                                    s[Idx(i, jp, k)], s[Idx(i, jp2, k)], 1, 1, limited);
                tend[p] -= f / dy;
                tend[Idx(i, jp, k)] += f / dy;
                /* z face k+1/2, inside the box only */
                if (k < nz - 1) {
                    vel = w[p + nxy];
                    f = vel * FaceValue(vel, fabs(vel) * dt / dz, k > 0 ? s[p - nxy] : 0.0, s[p],
                                        s[p + nxy], k < nz - 2 ? s[p + 2 * nxy] : 0.0, k > 0,
                                        k < nz - 2, limited);
                    tend[p] -= f / dz;
                    tend[p + nxy] += f / dz;
                }
            }
}

/* First-order upwind derivative: backward for positive carrier velocity. */
static double Upwind(double vel, double sm, double s0, double sp, double h)
{
    return vel > 0.0 ? vel * (s0 - sm) / h : vel * (sp - s0) / h;
}

/*
 * Momentum: advection (upwind, advective form), Coriolis force towards the
 * geostrophic wind, buoyancy on w.
 */
static void MomentumForcing(void)
{
    double f = prm.coriolis;
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                int p = Idx(i, j, k);
                int im = (i - 1) & (nx - 1), ip = (i + 1) & (nx - 1);
                int jm = (j - 1) & (ny - 1), jp = (j + 1) & (ny - 1);
                int pim = Idx(im, j, k), pip = Idx(ip, j, k);
                int pjm = Idx(i, jm, k), pjp = Idx(i, jp, k);

                /* u at (i+1/2, j, k) */
                double uu = u[p];
                double vv = 0.25 * (v[p] + v[pip] + v[pjm] + v[Idx(ip, jm, k)]);
                double ww = 0.25 * (w[p] + w[pip] + w[p + nxy] + w[pip + nxy]);
                double adv = Upwind(uu, u[pim], uu, u[pip], dx) + Upwind(vv, u[pjm], uu, u[pjp], dy);
                if (ww > 0.0 && k > 0)
                    adv += ww * (uu - u[p - nxy]) / dz;
                else if (ww < 0.0 && k < nz - 1)
                    adv += ww * (u[p + nxy] - uu) / dz;
                tu[p] += -adv + f * (vv - prm.vg);

                /* v at (i, j+1/2, k) */
                uu = 0.25 * (u[p] + u[pim] + u[pjp] + u[Idx(im, jp, k)]);
                vv = v[p];
                ww = 0.25 * (w[p] + w[pjp] + w[p + nxy] + w[pjp + nxy]);
                adv = Upwind(uu, v[pim], vv, v[pip], dx) + Upwind(vv, v[pjm], vv, v[pjp], dy);
                if (ww > 0.0 && k > 0)
                    adv += ww * (vv - v[p - nxy]) / dz;
                else if (ww < 0.0 && k < nz - 1)
                    adv += ww * (v[p + nxy] - vv) / dz;
                tv[p] += -adv - f * (uu - prm.ug);

                /* w at (i, j, k-1/2), the faces strictly inside the box */
                if (k > 0) {
                    int q = p - nxy;                    /* the cell below */
                    uu = 0.25 * (u[p] + u[pim] + u[q] + u[Idx(im, j, k - 1)]);
                    vv = 0.25 * (v[p] + v[pjm] + v[q] + v[Idx(i, jm, k - 1)]);
                    ww = w[p];
                    adv = Upwind(uu, w[pim], ww, w[pip], dx) + Upwind(vv, w[pjm], ww, w[pjp], dy) +
                          Upwind(ww, w[q], ww, w[p + nxy], dz);
                    double buoy = GRAVITY / THETA0 * 0.5 *
                                  ((T[p] - thetabg[k]) + (T[q] - thetabg[k - 1]));
                    tw[p] += -adv + buoy;
                }
            }
}

/* ------------------------------------------------------------- diffusion */

/*
 * tend += kh laplace_h(s) + kv d2s/dz2 with zero flux through ground and lid
 * on levels k0 .. k1-1.  With walls set the values beyond those levels are
 * read as they stand: that is w, whose outermost faces are the ground and
 * the lid and hold zero.
 */
static void Diffuse(const double *s, double *tend, int k0, int k1, int walls)
{
    double ch = prm.kh, cv = prm.kv / (dz * dz);
    double rdx2 = 1.0 / (dx * dx), rdy2 = 1.0 / (dy * dy);
    for (int k = k0; k < k1; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                int p = Idx(i, j, k);
                int im = (i - 1) & (nx - 1), ip = (i + 1) & (nx - 1);
                int jm = (j - 1) & (ny - 1), jp = (j + 1) & (ny - 1);
                double sp = s[p];
                double lap = (s[Idx(ip, j, k)] - 2.0 * sp + s[Idx(im, j, k)]) * rdx2 +
                             (s[Idx(i, jp, k)] - 2.0 * sp + s[Idx(i, jm, k)]) * rdy2;
                double vert = 0.0;
                if (walls) {
                    vert = s[p + nxy] - 2.0 * sp + s[p - nxy];
                } else {
                    if (k > 0)
                        vert += s[p - nxy] - sp;
                    if (k < nz - 1)
                        vert += s[p + nxy] - sp;
                }
                tend[p] += ch * lap + cv * vert;
            }
}

/* ------------------------------------------------------------ statistics */

typedef struct {
    double min, max, mean, rms;
} Stat;

static Stat Statistics(const double *s, int n)
{
    Stat st = {s[0], s[0], 0.0, 0.0};
    double sum = 0.0, sq = 0.0;
    for (int p = 0; p < n; p++) {
        if (s[p] < st.min)
            st.min = s[p];
        if (s[p] > st.max)
            st.max = s[p];
        sum += s[p];
        sq += s[p] * s[p];
    }
    st.mean = sum / (double)n;
    st.rms = sqrt(sq / (double)n);
    return st;
}

static void Report(int step)
{
    double vol = dx * dy * dz;
    Stat st;
    printf("step %6d  time %12.2f s\n", step, (double)step * dt);
    st = Statistics(T, ncell);
    printf("  theta  min %.10e max %.10e mean %.10e rms %.10e\n", st.min, st.max, st.mean, st.rms);
    st = Statistics(u, ncell);
    printf("  u      min %.10e max %.10e mean %.10e rms %.10e\n", st.min, st.max, st.mean, st.rms);
    st = Statistics(v, ncell);
    printf("  v      min %.10e max %.10e mean %.10e rms %.10e\n", st.min, st.max, st.mean, st.rms);
    st = Statistics(w + nxy, ncell - nxy);
    printf("  w      min %.10e max %.10e mean %.10e rms %.10e\n", st.min, st.max, st.mean, st.rms);
    st = Statistics(c, ncell);
    printf("  conc   min %.10e max %.10e mean %.10e rms %.10e\n", st.min, st.max, st.mean, st.rms);
    st = Statistics(phi, ncell);
    printf("  press  min %.10e max %.10e rms %.10e\n", st.min, st.max, st.rms);

    double mass = 0.0, ke = 0.0, divmax = 0.0;
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                int p = Idx(i, j, k);
                int im = (i - 1) & (nx - 1), jm = (j - 1) & (ny - 1);
                double div = (u[p] - u[Idx(im, j, k)]) / dx + (v[p] - v[Idx(i, jm, k)]) / dy +
                             (w[p + nxy] - w[p]) / dz;
                if (fabs(div) > divmax)
                    divmax = fabs(div);
                mass += c[p];
                ke += u[p] * u[p] + v[p] * v[p] + w[p] * w[p];
            }
    printf("  pollutant in air %.10e emitted %.10e deposited %.10e decayed %.10e\n", mass * vol,
           emitted, deposited, decayed);
    printf("  kinetic energy %.10e  max divergence %.3e\n", 0.5 * ke * vol, divmax);
}

/* ------------------------------------------------------------------ setup */

static double *Alloc(size_t n)
{
    double *p = calloc(n, sizeof(double));
    if (!p)
        Fail("out of memory", NULL);
    return p;
}

/* Shortest periodic distance between two coordinates in a box of length len. */
static double PeriodicDistance(double a, double b, double len)
{
    double d = a - b;
    while (d > 0.5 * len)
        d -= len;
    while (d < -0.5 * len)
        d += len;
    return d;
}

static void Setup(void)
{
    size_t n = (size_t)ncell;
    u = Alloc(n);
    v = Alloc(n);
    w = Alloc(n + (size_t)nxy);
    T = Alloc(n);
    c = Alloc(n);
    tu = Alloc(n);
    tv = Alloc(n);
    tw = Alloc(n + (size_t)nxy);
    tT = Alloc(n);
    tc = Alloc(n);
    phi = Alloc(n);
    srcfield = Alloc(n);
    surfheat = Alloc((size_t)nxy);
    thetabg = Alloc((size_t)nz);
    fre = Alloc(n);
    fim = Alloc(n);
    twx_re = Alloc((size_t)nx);
    twx_im = Alloc((size_t)nx);
    twy_re = Alloc((size_t)ny);
    twy_im = Alloc((size_t)ny);
    line_re = Alloc((size_t)ny);
    line_im = Alloc((size_t)ny);
    tri_c = Alloc((size_t)nz);
    tri_re = Alloc((size_t)nz);
    tri_im = Alloc((size_t)nz);
    Twiddles(nx, twx_re, twx_im);
    Twiddles(ny, twy_re, twy_im);

    double lx = nx * dx, ly = ny * dy;
    for (int k = 0; k < nz; k++)
        thetabg[k] = THETA0 + prm.lapse * ((double)k + 0.5) * dz;

    /* Heated patch: a Gaussian bump of surface heat flux. */
    double r2 = prm.patch_radius * prm.patch_radius;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            double ddx = PeriodicDistance(((double)i + 0.5) * dx, prm.patch_x, lx);
            double ddy = PeriodicDistance(((double)j + 0.5) * dy, prm.patch_y, ly);
            surfheat[j * nx + i] = prm.heat * portable_exp(-(ddx * ddx + ddy * ddy) / r2);
        }

    /* Chimney: a Gaussian puff, scaled so that the grid emits exactly source_rate. */
    double s2 = 2.0 * prm.source_sigma * prm.source_sigma, total = 0.0;
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                double ddx = PeriodicDistance(((double)i + 0.5) * dx, prm.source_x, lx);
                double ddy = PeriodicDistance(((double)j + 0.5) * dy, prm.source_y, ly);
                double ddz = ((double)k + 0.5) * dz - prm.source_z;
                double g = portable_exp(-(ddx * ddx + ddy * ddy + ddz * ddz) / s2);
                srcfield[Idx(i, j, k)] = g;
                total += g;
            }
    double norm = total > 0.0 ? prm.source_rate / (total * dx * dy * dz) : 0.0;
    for (int p = 0; p < ncell; p++)
        srcfield[p] *= norm;

    /*
     * Initial state: the geostrophic wind over a stable background, with
     * small fixed-seed temperature noise near the ground to break symmetry.
     */
    uint32_t seed = 12345u;
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                int p = Idx(i, j, k);
                u[p] = prm.ug;
                v[p] = prm.vg;
                seed = seed * 1664525u + 1013904223u;
                double noise = ((double)(seed >> 8) / 16777216.0 - 0.5) * 0.1;
                T[p] = thetabg[k] + (k < 3 ? noise : 0.0);
            }
}

/* ------------------------------------------------------------- time step */

static void Step(void)
{
    size_t bytes = (size_t)ncell * sizeof(double);
    double vol = dx * dy * dz;
    memset(tu, 0, bytes);
    memset(tv, 0, bytes);
    memset(tw, 0, bytes + (size_t)nxy * sizeof(double));
    memset(tT, 0, bytes);
    memset(tc, 0, bytes);

    AdvectScalar(T, tT);
    AdvectScalar(c, tc);
    MomentumForcing();
    Diffuse(T, tT, 0, nz, 0);
    Diffuse(c, tc, 0, nz, 0);
    Diffuse(u, tu, 0, nz, 0);
    Diffuse(v, tv, 0, nz, 0);
    Diffuse(w, tw, 1, nz, 1);

    /* Sources and sinks. */
    double dep = 0.0, dec = 0.0;
    for (int p = 0; p < ncell; p++) {
        tc[p] += srcfield[p] - prm.decay * c[p];
        dec += prm.decay * c[p];
    }
    for (int q = 0; q < nxy; q++) {
        tT[q] += surfheat[q] / dz;
        tc[q] -= prm.deposition * c[q] / dz;
        dep += prm.deposition * c[q];
    }
    emitted += prm.source_rate * dt;
    deposited += dep * dx * dy * dt;
    decayed += dec * vol * dt;

    for (int p = 0; p < ncell; p++) {
        u[p] += dt * tu[p];
        v[p] += dt * tv[p];
        T[p] += dt * tT[p];
        c[p] += dt * tc[p];
    }
    for (int p = nxy; p < ncell; p++)
        w[p] += dt * tw[p];
    Project();

    /*
     * The explicit scheme is stable only while no wind crosses a cell in one
     * step; past that it blows up, so stop with a message instead.
     */
    double courant = 0.0;
    for (int p = 0; p < ncell; p++) {
        double cr = fabs(u[p]) * dt / dx + fabs(v[p]) * dt / dy + fabs(w[p]) * dt / dz;
        if (!(cr <= courant))
            courant = cr;
        if (!(fabs(T[p]) < 1.0e6 && fabs(c[p]) < 1.0e300))
            courant = 1.0e300;
    }
    if (!(courant < 1.0))
        Fail("the model became unstable (Courant number above 1): try a smaller dt", NULL);
}

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;                 /* everything comes from standard input */
    ReadInput();
    Setup();
    printf("apsi: %d x %d x %d grid, %.1f x %.1f x %.1f m cells, %d steps of %.3f s, %s advection\n",
           nx, ny, nz, dx, dy, dz, (int)prm.steps, dt,
           prm.advection != 0.0 ? "flux-limited" : "upwind");
    Project();
    Report(0);
    int steps = (int)prm.steps, every = (int)prm.output;
    for (int s = 1; s <= steps; s++) {
        Step();
        if (s % every == 0 || s == steps)
            Report(s);
    }
    return 0;
}
