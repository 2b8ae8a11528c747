/*
 * swim: the shallow-water equations on a doubly periodic plane, with
 * Sadourny's energy-conserving finite-difference scheme on a staggered
 * (C) grid, leapfrog in time with a weak Robert-Asselin time filter.
 *
 *     swim.ss < swim.in
 *
 * The input is "name value" lines ('#' starts a comment): m, n (grid
 * cells in x and y), steps, print (report every that many steps), dt, dx,
 * dy (seconds and metres), a (stream-function amplitude) and alpha (the
 * time filter's weight).  Every name must be given once.  Words on the
 * command line are ignored.
 *
 * Layout of one cell (i, j): p (the geopotential, g times the depth) at
 * the centre, u on the west face, v on the south face, z (potential
 * vorticity) at the south-west corner.  The mass fluxes cu, cv live where
 * u and v do, and h (the Bernoulli function) where p does.  Indices wrap
 * around in both directions.
 *
 * The initial state is a balanced-looking flow from a product-of-sines
 * stream function and a pressure field of cosines.  sin and cos come from
 * series of our own: the library versions of different machines may differ
 * in the last bit, and this program must print the same digits everywhere.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "params.h"

#define MAX_CELLS 4096          /* per direction; far above any sensible run */

/* ---------------------------------------------------------------------- */
/* sin and cos from polynomials, the same on every machine                 */

/* pi/2 in two parts, so that k * PIO2_HI is exact for the k we meet and the
 * reduction keeps nearly all the bits of the argument. */
static const double PIO2_HI = 1.57079632673412561417e+00;
static const double PIO2_LO = 6.07710050650619224932e-11;
static const double TWO_OVER_PI = 6.36619772367581382433e-01;
static const double PI = 3.14159265358979311600e+00;

/* Taylor series on |r| <= pi/4: the first dropped term is below 1e-19. */
static double sin_kernel(double r)
{
    double r2 = r * r;
    double term = r, sum = r;
    for (int k = 2; k <= 22; k += 2) {
        term = -term * r2 / (double)(k * (k + 1));
        sum += term;
    }
    return sum;
}

static double cos_kernel(double r)
{
    double r2 = r * r;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 21; k += 2) {
        term = -term * r2 / (double)(k * (k + 1));
        sum += term;
    }
    return sum;
}

/* Reduce x to r in [-pi/4, pi/4] with x = r + q * pi/2; returns q mod 4. */
static int reduce_quadrant(double x, double *r)
{
    double t = x * TWO_OVER_PI;
    long q = (long)(t < 0.0 ? t - 0.5 : t + 0.5);
    *r = (x - (double)q * PIO2_HI) - (double)q * PIO2_LO;
    return (int)(q & 3);
}

static double own_sin(double x)
{
    double r;
    switch (reduce_quadrant(x, &r)) {
    case 0: return sin_kernel(r);
    case 1: return cos_kernel(r);
    case 2: return -sin_kernel(r);
    default: return -cos_kernel(r);
    }
}

static double own_cos(double x)
{
    double r;
    switch (reduce_quadrant(x, &r)) {
    case 0: return cos_kernel(r);
    case 1: return -sin_kernel(r);
    case 2: return -cos_kernel(r);
    default: return sin_kernel(r);
    }
}

/* ---------------------------------------------------------------------- */
/* The input                                                               */

enum { P_M, P_N, P_STEPS, P_PRINT, P_DT, P_DX, P_DY, P_A, P_ALPHA, P_COUNT };

static Param params[P_COUNT] = {
    [P_M] = {"m", 4, MAX_CELLS, 1, 0, 0},
    [P_N] = {"n", 4, MAX_CELLS, 1, 0, 0},
    [P_STEPS] = {"steps", 1, 1000000, 1, 0, 0},
    [P_PRINT] = {"print", 1, 1000000, 1, 0, 0},
    [P_DT] = {"dt", 1e-6, 1e6, 0, 0, 0},
    [P_DX] = {"dx", 1e-3, 1e9, 0, 0, 0},
    [P_DY] = {"dy", 1e-3, 1e9, 0, 0, 0},
    [P_A] = {"a", 0, 1e12, 0, 0, 0},
    [P_ALPHA] = {"alpha", 0, 0.5, 0, 0, 0},
};

/* ---------------------------------------------------------------------- */
/* The model                                                               */

typedef struct {
    int m, n;                   /* cells in x (rows i) and y (columns j) */
    double *u, *v, *p;          /* the present level */
    double *unew, *vnew, *pnew;
    double *uold, *vold, *pold;
    double *cu, *cv, *z, *h;
    int *inext;                 /* (i + 1) mod m */
} Grid;

#define AT(f, i, j) ((f)[(size_t)(i) * (size_t)g->n + (size_t)(j)])

static double *field(Grid *g)
{
    return calloc((size_t)g->m * (size_t)g->n, sizeof(double));
}

static int grid_alloc(Grid *g, int m, int n)
{
    g->m = m;
    g->n = n;
    double **all[] = {&g->u, &g->v, &g->p, &g->unew, &g->vnew, &g->pnew,
                      &g->uold, &g->vold, &g->pold, &g->cu, &g->cv, &g->z, &g->h};
    int ok = 1;
    for (size_t k = 0; k < sizeof all / sizeof all[0]; k++)
        if (!(*all[k] = field(g)))
            ok = 0;
    g->inext = malloc((size_t)m * sizeof(int));
    if (!g->inext)
        return 0;
    for (int i = 0; i < m; i++)
        g->inext[i] = (i + 1) % m;
    return ok;
}

static void grid_free(Grid *g)
{
    double *all[] = {g->u, g->v, g->p, g->unew, g->vnew, g->pnew,
                     g->uold, g->vold, g->pold, g->cu, g->cv, g->z, g->h};
    for (size_t k = 0; k < sizeof all / sizeof all[0]; k++)
        free(all[k]);
    free(g->inext);
}

/* Velocities from a stream function psi given at cell corners, so the flow
 * starts divergence-free; the pressure is a sum of cosines. */
static void initial_state(Grid *g, double a, double dx, double dy)
{
    int m = g->m, n = g->n;
    double di = 2.0 * PI / m, dj = 2.0 * PI / n;
    double el = n * dx;
    double pcf = PI * PI * a * a / (el * el);
    double *psi = field(g);     /* scratch; freed below */
    double *si = malloc((size_t)m * sizeof(double));
    double *sj = malloc((size_t)n * sizeof(double));
    double *ci = malloc((size_t)m * sizeof(double));
    double *cj = malloc((size_t)n * sizeof(double));
    if (!psi || !si || !sj || !ci || !cj) {
        fprintf(stderr, "swim: out of memory\n");
        exit(1);
    }
    for (int i = 0; i < m; i++) {
        si[i] = own_sin((i + 0.5) * di);
        ci[i] = own_cos(2.0 * i * di);
    }
    for (int j = 0; j < n; j++) {
        sj[j] = own_sin((j + 0.5) * dj);
        cj[j] = own_cos(2.0 * j * dj);
    }
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++) {
            AT(psi, i, j) = a * si[i] * sj[j];
            AT(g->p, i, j) = pcf * (ci[i] + cj[j]) + 50000.0;
        }
    for (int i = 0; i < m; i++) {
        int i1 = g->inext[i];
        for (int j = 0; j < n; j++) {
            int j1 = j + 1 == n ? 0 : j + 1;
            AT(g->u, i1, j) = -(AT(psi, i1, j1) - AT(psi, i1, j)) / dy;
            AT(g->v, i, j1) = (AT(psi, i1, j1) - AT(psi, i, j1)) / dx;
        }
    }
    size_t cells = (size_t)m * (size_t)n;
    memcpy(g->uold, g->u, cells * sizeof(double));
    memcpy(g->vold, g->v, cells * sizeof(double));
    memcpy(g->pold, g->p, cells * sizeof(double));
    free(psi);
    free(si);
    free(sj);
    free(ci);
    free(cj);
}

/* Mass fluxes, potential vorticity and the Bernoulli function of the
 * present level. */
static void fluxes(Grid *g, double dx, double dy)
{
    int m = g->m, n = g->n;
    double fsdx = 4.0 / dx, fsdy = 4.0 / dy;
    for (int i = 0; i < m; i++) {
        int i1 = g->inext[i];
        const double *u0 = &AT(g->u, i, 0), *u1 = &AT(g->u, i1, 0);
        const double *v0 = &AT(g->v, i, 0), *v1 = &AT(g->v, i1, 0);
        const double *p0 = &AT(g->p, i, 0), *p1 = &AT(g->p, i1, 0);
        double *cu1 = &AT(g->cu, i1, 0), *cv0 = &AT(g->cv, i, 0);
        double *z1 = &AT(g->z, i1, 0), *h0 = &AT(g->h, i, 0);
        for (int j = 0; j < n; j++) {
            int j1 = j + 1 == n ? 0 : j + 1;
            cu1[j] = 0.5 * (p1[j] + p0[j]) * u1[j];
            cv0[j1] = 0.5 * (p0[j1] + p0[j]) * v0[j1];
            z1[j1] = (fsdx * (v1[j1] - v0[j1]) - fsdy * (u1[j1] - u1[j]))
                     / (p0[j] + p1[j] + p1[j1] + p0[j1]);
            h0[j] = p0[j] + 0.25 * (u1[j] * u1[j] + u0[j] * u0[j]
                                    + v0[j1] * v0[j1] + v0[j] * v0[j]);
        }
    }
}

/* The new level from the old one and the tendencies of the present one,
 * over tdt (dt on the first, forward step, 2 dt on the leapfrog ones). */
static void advance(Grid *g, double tdt, double dx, double dy)
{
    int m = g->m, n = g->n;
    double tdts8 = tdt / 8.0, tdtsdx = tdt / dx, tdtsdy = tdt / dy;
    for (int i = 0; i < m; i++) {
        int i1 = g->inext[i];
        const double *cu0 = &AT(g->cu, i, 0), *cu1 = &AT(g->cu, i1, 0);
        const double *cv0 = &AT(g->cv, i, 0), *cv1 = &AT(g->cv, i1, 0);
        const double *z0 = &AT(g->z, i, 0), *z1 = &AT(g->z, i1, 0);
        const double *h0 = &AT(g->h, i, 0), *h1 = &AT(g->h, i1, 0);
        double *un = &AT(g->unew, i1, 0), *vn = &AT(g->vnew, i, 0), *pn = &AT(g->pnew, i, 0);
        const double *uo = &AT(g->uold, i1, 0), *vo = &AT(g->vold, i, 0), *po = &AT(g->pold, i, 0);
        for (int j = 0; j < n; j++) {
            int j1 = j + 1 == n ? 0 : j + 1;
            un[j] = uo[j] + tdts8 * (z1[j1] + z1[j]) * (cv1[j1] + cv0[j1] + cv0[j] + cv1[j])
                    - tdtsdx * (h1[j] - h0[j]);
            vn[j1] = vo[j1] - tdts8 * (z1[j1] + z0[j1]) * (cu1[j1] + cu0[j1] + cu0[j] + cu1[j])
                     - tdtsdy * (h0[j1] - h0[j]);
            pn[j] = po[j] - tdtsdx * (cu1[j] - cu0[j]) - tdtsdy * (cv0[j1] - cv0[j]);
        }
    }
}

/* Leapfrog bookkeeping: old <- filtered present, present <- new.  The
 * first step is a forward one and has no old level worth filtering. */
static void shift_levels(Grid *g, double alpha, int first)
{
    size_t cells = (size_t)g->m * (size_t)g->n;
    double *now[3] = {g->u, g->v, g->p};
    double *old[3] = {g->uold, g->vold, g->pold};
    double *new[3] = {g->unew, g->vnew, g->pnew};
    for (int f = 0; f < 3; f++) {
        if (first) {
            memcpy(old[f], now[f], cells * sizeof(double));
        } else {
            double *o = old[f];
            const double *c = now[f], *nw = new[f];
            for (size_t k = 0; k < cells; k++)
                o[k] = c[k] + alpha * (nw[k] - 2.0 * c[k] + o[k]);
        }
        memcpy(now[f], new[f], cells * sizeof(double));
    }
}

static double sum(const double *f, size_t count)
{
    double s = 0.0;
    for (size_t k = 0; k < count; k++)
        s += f[k];
    return s;
}

static void report(const Grid *g, int step, double time)
{
    size_t cells = (size_t)g->m * (size_t)g->n;
    double pmin = g->p[0], pmax = g->p[0], umax = 0.0;
    for (size_t k = 0; k < cells; k++) {
        if (g->p[k] < pmin)
            pmin = g->p[k];
        if (g->p[k] > pmax)
            pmax = g->p[k];
        double au = g->u[k] < 0 ? -g->u[k] : g->u[k];
        double av = g->v[k] < 0 ? -g->v[k] : g->v[k];
        if (au > umax)
            umax = au;
        if (av > umax)
            umax = av;
    }
    printf("step %6d  time %.6e  psum %.10e  usum %.10e  vsum %.10e\n",
           step, time, sum(g->p, cells), sum(g->u, cells), sum(g->v, cells));
    printf("             pmin %.10e  pmax %.10e  |uv|max %.10e\n", pmin, pmax, umax);
}

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;                 /* the catalogue's extra words are not ours */
    if (!read_params(stdin, params, P_COUNT, "swim"))
        return 1;
    int m = (int)params[P_M].value, n = (int)params[P_N].value;
    int steps = (int)params[P_STEPS].value, every = (int)params[P_PRINT].value;
    double dt = params[P_DT].value, dx = params[P_DX].value, dy = params[P_DY].value;
    double a = params[P_A].value, alpha = params[P_ALPHA].value;

    Grid g;
    memset(&g, 0, sizeof g);
    if (!grid_alloc(&g, m, n)) {
        fprintf(stderr, "swim: out of memory for a %d x %d grid\n", m, n);
        return 1;
    }
    printf("shallow water, %d x %d cells, dx %.4e dy %.4e dt %.4e, %d steps, alpha %.4e\n",
           m, n, dx, dy, dt, steps, alpha);
    initial_state(&g, a, dx, dy);
    report(&g, 0, 0.0);

    double tdt = dt;
    for (int step = 1; step <= steps; step++) {
        fluxes(&g, dx, dy);
        advance(&g, tdt, dx, dy);
        shift_levels(&g, alpha, step == 1);
        tdt = 2.0 * dt;
        if (step % every == 0 || step == steps)
            report(&g, step, step * dt);
    }

    /* A few values along the diagonal, a finer check than the sums. */
    int count = m < n ? m : n;
    int stride = count / 8 + 1;   /* not a divisor of the grid, so not one phase */
    for (int k = 0; k < count; k += stride)
        printf("diag %4d  u %.10e  v %.10e  p %.10e\n", k,
               g.u[(size_t)k * n + k], g.v[(size_t)k * n + k], g.p[(size_t)k * n + k]);
    grid_free(&g);
    return 0;
}
