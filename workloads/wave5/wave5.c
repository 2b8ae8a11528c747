/*
 * wave5: two-dimensional relativistic electromagnetic particle-in-cell plasma simulation.
 *
 * Electrons and ions move in a doubly periodic nx x ny box (cell size 1, light speed 1,
 * vacuum permittivity 1), with all three components of velocity and of the fields.  The
 * fields live on a Yee mesh:
 *     Ex(i+1/2, j)   Ey(i, j+1/2)   Ez(i, j)
 *     Bx(i, j+1/2)   By(i+1/2, j)   Bz(i+1/2, j+1/2)
 * each stored at index [j * nx + i]; the currents Jx, Jy, Jz sit where Ex, Ey, Ez do and
 * the charge density on the nodes (i, j).  A step is:
 *   1. each particle takes E and B at its position by linear weighting from the staggered
 *      points of each component, turns its momentum u = gamma v with the relativistic Boris
 *      rotation (half electric kick, magnetic rotation, half electric kick), and moves;
 *   2. its current goes to the mesh by the zigzag scheme, which splits the path at a relay
 *      point so that the deposit satisfies the discrete continuity equation exactly for
 *      area-weighted charge on the nodes; Jz by area weighting at the path's midpoint;
 *   3. B advances half a step, E a whole step with the current, B the other half, so that
 *      both are known at whole steps when the particles need them.
 * Because the current conserves charge, Gauss's law holds at every step to rounding if it
 * held at the start; the electrons start with the ions on top of them (no net charge, no
 * field), and the program reports how far div E - rho has drifted as a check.
 *
 * The electrons form two counter-streaming beams along x (two-stream and filamentation
 * instabilities) with a thermal spread; the ions are warm and at rest; an optional uniform
 * external magnetic field (Bx0, Bz0) is added to the self field at the particles.
 *
 * Parameters come from standard input, one number at the start of each line (the rest of a
 * line is a comment, lines starting with '#' are skipped), in this order:
 *     nx ny       cells in x and in y
 *     np          macro-electrons, and as many macro-ions (even: they are loaded in pairs)
 *     steps       time steps to run
 *     dt          time step (Courant: dt < 1/sqrt(2))
 *     every       print the diagnostics every this many steps
 *     wpe         electron plasma frequency
 *     vthe        electron thermal momentum spread (per component, in m c)
 *     ud          beam momentum of the electrons (gamma v, half go +x and half -x)
 *     mratio      ion to electron mass ratio
 *     vthi        ion thermal momentum spread (in M c)
 *     bx0 bz0     external magnetic field, as electron cyclotron frequencies
 *     seed        seed of the particle loading
 * Words on the command line are ignored.
 *
 * Only + - * / and sqrt are used on floating values (the Maxwellian is a sum of uniform
 * deviates from an integer generator), so the output is the same bit for bit on every IEEE
 * machine.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "numbers.h"

enum { P_NX, P_NY, P_NP, P_STEPS, P_DT, P_EVERY, P_WPE, P_VTHE, P_UD, P_MRATIO, P_VTHI,
       P_BX0, P_BZ0, P_SEED, NPARAM };

static const char *const param_names[NPARAM] = {
    "cells in x", "cells in y", "particle count", "step count", "time step",
    "report interval", "plasma frequency", "electron thermal spread", "beam momentum",
    "mass ratio", "ion thermal spread", "external Bx", "external Bz", "seed"
};

typedef struct {
    long n;
    double q, m, qm;          /* macro-particle charge, mass and their ratio */
    double *x, *y, *ux, *uy, *uz;
} Population;

static int nx, ny;
static double *ex, *ey, *ez, *bx, *by, *bz, *jx, *jy, *jz, *rho;
static double bx0, bz0;

static void *alloc_zero(size_t count, size_t size)
{
    void *p = calloc(count, size);
    if (!p) {
        fprintf(stderr, "wave5: not enough memory\n");
        exit(1);
    }
    return p;
}

/* ---- particle loading ---- */

static uint64_t rng_state;

/* splitmix64: the state steps by a constant, the output is a mix of it. */
static uint64_t rng_next(void)
{
    uint64_t z = (rng_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

/* Uniform in [0, 1) with 53 random bits. */
static double rng_uniform(void)
{
    return (double)(rng_next() >> 11) * (1.0 / 9007199254740992.0);
}

/* Close to a unit normal deviate: the sum of twelve uniforms has mean 6 and variance 1. */
static double rng_normal(void)
{
    double s = 0.0;
    for (int k = 0; k < 12; k++)
        s += rng_uniform();
    return s - 6.0;
}

static void population_init(Population *s, long n, double q, double m)
{
    s->n = n;
    s->q = q;
    s->m = m;
    s->qm = q / m;
    s->x = alloc_zero((size_t)n, sizeof(double));
    s->y = alloc_zero((size_t)n, sizeof(double));
    s->ux = alloc_zero((size_t)n, sizeof(double));
    s->uy = alloc_zero((size_t)n, sizeof(double));
    s->uz = alloc_zero((size_t)n, sizeof(double));
}

static void population_free(Population *s)
{
    free(s->x);
    free(s->y);
    free(s->ux);
    free(s->uy);
    free(s->uz);
}

static double place(double u, int cells)
{
    double v = u * (double)cells;
    return v < (double)cells ? v : 0.0;
}

/* Particles are loaded in pairs at one place with opposite momenta, so that the box starts
 * with no net current or momentum: the beams are the pair's two members, and whatever
 * momentum the fields and particles trade later shows in the total. */
static void load_particles(Population *e, Population *ion, double vthe, double ud, double vthi)
{
    for (long k = 0; k + 1 < e->n; k += 2) {
        double x = place(rng_uniform(), nx), y = place(rng_uniform(), ny);
        double ux = vthe * rng_normal() + ud, uy = vthe * rng_normal(), uz = vthe * rng_normal();
        double vx = vthi * rng_normal(), vy = vthi * rng_normal(), vz = vthi * rng_normal();
        for (long m = k; m < k + 2; m++) {
            e->x[m] = ion->x[m] = x;
            e->y[m] = ion->y[m] = y;
        }
        e->ux[k] = ux;
        e->uy[k] = uy;
        e->uz[k] = uz;
        e->ux[k + 1] = -ux;
        e->uy[k + 1] = -uy;
        e->uz[k + 1] = -uz;
        ion->ux[k] = vx;
        ion->uy[k] = vy;
        ion->uz[k] = vz;
        ion->ux[k + 1] = -vx;
        ion->uy[k + 1] = -vy;
        ion->uz[k + 1] = -vz;
    }
}

/* ---- mesh helpers ---- */

static inline int wrap(int i, int n)
{
    return i < 0 ? i + n : (i >= n ? i - n : i);
}

/* floor() of a coordinate above -1. */
static inline int cell_of(double x)
{
    return x < 0.0 ? -1 : (int)x;
}

/* Linear weights of a point for values on the whole points (w0 the cell index, f the
 * fraction) and on the half points (h0 the index of the half point below, g the
 * fraction), both wrapped into the box. */
typedef struct {
    int w0, w1, h0, h1;
    double f, g;
} Weights;

static inline void weights(double x, int n, Weights *w)
{
    int i = (int)x;
    double f = x - (double)i;
    w->w0 = i;
    w->w1 = i + 1 == n ? 0 : i + 1;
    w->f = f;
    if (f >= 0.5) {
        w->h0 = i;
        w->g = f - 0.5;
    } else {
        w->h0 = i == 0 ? n - 1 : i - 1;
        w->g = f + 0.5;
    }
    w->h1 = w->h0 + 1 == n ? 0 : w->h0 + 1;
}

static inline double gather(const double *a, int i0, int i1, double fx, int j0, int j1,
                            double fy)
{
    const double *r0 = a + (size_t)j0 * nx, *r1 = a + (size_t)j1 * nx;
    return (1.0 - fy) * ((1.0 - fx) * r0[i0] + fx * r0[i1]) +
           fy * ((1.0 - fx) * r1[i0] + fx * r1[i1]);
}

static inline void scatter(double *a, int i, int j, double fx, double fy, double v)
{
    int i0 = wrap(i, nx), i1 = wrap(i + 1, nx);
    int j0 = wrap(j, ny), j1 = wrap(j + 1, ny);
    double *r0 = a + (size_t)j0 * nx, *r1 = a + (size_t)j1 * nx;
    double v0 = v * (1.0 - fy), v1 = v * fy;
    r0[i0] += v0 * (1.0 - fx);
    r0[i1] += v0 * fx;
    r1[i0] += v1 * (1.0 - fx);
    r1[i1] += v1 * fx;
}

/* ---- particles ---- */

/* Current of one straight path from (x1, y1) to (x2, y2) carrying charge q over dt: the
 * path is split at a relay point inside the cells of both ends, and each part adds its flux
 * to the two nearest Jx (Jy) points of its own cell. */
static inline void deposit_zigzag(double q_dt, double x1, double y1, double x2, double y2)
{
    int i1 = (int)x1, j1 = (int)y1;
    int i2 = cell_of(x2), j2 = cell_of(y2);
    double xr = 0.5 * (x1 + x2), yr = 0.5 * (y1 + y2);
    {
        int lo = i1 < i2 ? i1 : i2, hi = i1 < i2 ? i2 : i1;
        if (xr < (double)hi)
            xr = (double)hi;
        if (xr > (double)(lo + 1))
            xr = (double)(lo + 1);
    }
    {
        int lo = j1 < j2 ? j1 : j2, hi = j1 < j2 ? j2 : j1;
        if (yr < (double)hi)
            yr = (double)hi;
        if (yr > (double)(lo + 1))
            yr = (double)(lo + 1);
    }
    double fx1 = q_dt * (xr - x1), fy1 = q_dt * (yr - y1);
    double fx2 = q_dt * (x2 - xr), fy2 = q_dt * (y2 - yr);
    double wx1 = 0.5 * (x1 + xr) - (double)i1, wy1 = 0.5 * (y1 + yr) - (double)j1;
    double wx2 = 0.5 * (xr + x2) - (double)i2, wy2 = 0.5 * (yr + y2) - (double)j2;

    int a0 = wrap(i1, nx), a1 = wrap(i1 + 1, nx), b0 = wrap(j1, ny), b1 = wrap(j1 + 1, ny);
    jx[(size_t)b0 * nx + a0] += fx1 * (1.0 - wy1);
    jx[(size_t)b1 * nx + a0] += fx1 * wy1;
    jy[(size_t)b0 * nx + a0] += fy1 * (1.0 - wx1);
    jy[(size_t)b0 * nx + a1] += fy1 * wx1;

    a0 = wrap(i2, nx), a1 = wrap(i2 + 1, nx), b0 = wrap(j2, ny), b1 = wrap(j2 + 1, ny);
    jx[(size_t)b0 * nx + a0] += fx2 * (1.0 - wy2);
    jx[(size_t)b1 * nx + a0] += fx2 * wy2;
    jy[(size_t)b0 * nx + a0] += fy2 * (1.0 - wx2);
    jy[(size_t)b0 * nx + a1] += fy2 * wx2;
}

/* Pushes every particle of a population one step and deposits its current. */
static void push_population(Population *s, double dt)
{
    const double h = 0.5 * s->qm * dt;
    const double q_dt = s->q / dt;
    const double lx = (double)nx, ly = (double)ny;
    for (long k = 0; k < s->n; k++) {
        double x = s->x[k], y = s->y[k];
        Weights wx, wy;
        weights(x, nx, &wx);
        weights(y, ny, &wy);
        double fex = gather(ex, wx.h0, wx.h1, wx.g, wy.w0, wy.w1, wy.f);
        double fey = gather(ey, wx.w0, wx.w1, wx.f, wy.h0, wy.h1, wy.g);
        double fez = gather(ez, wx.w0, wx.w1, wx.f, wy.w0, wy.w1, wy.f);
        double fbx = gather(bx, wx.w0, wx.w1, wx.f, wy.h0, wy.h1, wy.g) + bx0;
        double fby = gather(by, wx.h0, wx.h1, wx.g, wy.w0, wy.w1, wy.f);
        double fbz = gather(bz, wx.h0, wx.h1, wx.g, wy.h0, wy.h1, wy.g) + bz0;

        /* Boris: half kick, rotation about B by the angle of a full step, half kick. */
        double umx = s->ux[k] + h * fex;
        double umy = s->uy[k] + h * fey;
        double umz = s->uz[k] + h * fez;
        double rg = h / sqrt(1.0 + umx * umx + umy * umy + umz * umz);
        double tx = rg * fbx, ty = rg * fby, tz = rg * fbz;
        double upx = umx + (umy * tz - umz * ty);
        double upy = umy + (umz * tx - umx * tz);
        double upz = umz + (umx * ty - umy * tx);
        double sf = 2.0 / (1.0 + tx * tx + ty * ty + tz * tz);
        double ux = umx + sf * (upy * tz - upz * ty) + h * fex;
        double uy = umy + sf * (upz * tx - upx * tz) + h * fey;
        double uz = umz + sf * (upx * ty - upy * tx) + h * fez;
        s->ux[k] = ux;
        s->uy[k] = uy;
        s->uz[k] = uz;

        double ig = 1.0 / sqrt(1.0 + ux * ux + uy * uy + uz * uz);
        double x2 = x + dt * ux * ig, y2 = y + dt * uy * ig;
        deposit_zigzag(q_dt, x, y, x2, y2);

        double xm = 0.5 * (x + x2), ym = 0.5 * (y + y2);
        int im = cell_of(xm), jm = cell_of(ym);
        scatter(jz, im, jm, xm - (double)im, ym - (double)jm, s->q * uz * ig);

        if (x2 < 0.0)
            x2 += lx;
        if (x2 >= lx)
            x2 -= lx;
        if (y2 < 0.0)
            y2 += ly;
        if (y2 >= ly)
            y2 -= ly;
        s->x[k] = x2;
        s->y[k] = y2;
    }
}

static void deposit_charge(const Population *s)
{
    for (long k = 0; k < s->n; k++) {
        double x = s->x[k], y = s->y[k];
        int i = (int)x, j = (int)y;
        scatter(rho, i, j, x - (double)i, y - (double)j, s->q);
    }
}

/* ---- fields ---- */

static void advance_b(double h)
{
    for (int j = 0; j < ny; j++) {
        int jp = j + 1 == ny ? 0 : j + 1;
        const double *ex0 = ex + (size_t)j * nx, *ex1 = ex + (size_t)jp * nx;
        const double *ey0 = ey + (size_t)j * nx;
        const double *ez0 = ez + (size_t)j * nx, *ez1 = ez + (size_t)jp * nx;
        double *bxr = bx + (size_t)j * nx, *byr = by + (size_t)j * nx;
        double *bzr = bz + (size_t)j * nx;
        for (int i = 0; i < nx; i++) {
            int ip = i + 1 == nx ? 0 : i + 1;
            bxr[i] -= h * (ez1[i] - ez0[i]);
            byr[i] += h * (ez0[ip] - ez0[i]);
            bzr[i] -= h * ((ey0[ip] - ey0[i]) - (ex1[i] - ex0[i]));
        }
    }
}

static void advance_e(double dt)
{
    for (int j = 0; j < ny; j++) {
        int jm = j == 0 ? ny - 1 : j - 1;
        const double *bx0r = bx + (size_t)j * nx, *bx1r = bx + (size_t)jm * nx;
        const double *by0r = by + (size_t)j * nx;
        const double *bz0r = bz + (size_t)j * nx, *bz1r = bz + (size_t)jm * nx;
        double *exr = ex + (size_t)j * nx, *eyr = ey + (size_t)j * nx;
        double *ezr = ez + (size_t)j * nx;
        const double *jxr = jx + (size_t)j * nx, *jyr = jy + (size_t)j * nx;
        const double *jzr = jz + (size_t)j * nx;
        for (int i = 0; i < nx; i++) {
            int im = i == 0 ? nx - 1 : i - 1;
            exr[i] += dt * ((bz0r[i] - bz1r[i]) - jxr[i]);
            eyr[i] += dt * (-(bz0r[i] - bz0r[im]) - jyr[i]);
            ezr[i] += dt * ((by0r[i] - by0r[im]) - (bx0r[i] - bx1r[i]) - jzr[i]);
        }
    }
}

/* ---- diagnostics ---- */

typedef struct {
    double we, wb, ke[2], p[3], gauss;
} Diagnostics;

static void diagnose(Population *sp[2], Diagnostics *d)
{
    size_t cells = (size_t)nx * ny;
    double we = 0.0, wb = 0.0;
    for (size_t c = 0; c < cells; c++) {
        we += ex[c] * ex[c] + ey[c] * ey[c] + ez[c] * ez[c];
        wb += bx[c] * bx[c] + by[c] * by[c] + bz[c] * bz[c];
    }
    d->we = 0.5 * we;
    d->wb = 0.5 * wb;
    d->p[0] = d->p[1] = d->p[2] = 0.0;
    for (int k = 0; k < 2; k++) {
        const Population *s = sp[k];
        double ke = 0.0, px = 0.0, py = 0.0, pz = 0.0;
        for (long n = 0; n < s->n; n++) {
            double u2 = s->ux[n] * s->ux[n] + s->uy[n] * s->uy[n] + s->uz[n] * s->uz[n];
            /* gamma - 1 without the cancellation of sqrt(1 + u2) - 1 for slow particles */
            ke += u2 / (sqrt(1.0 + u2) + 1.0);
            px += s->ux[n];
            py += s->uy[n];
            pz += s->uz[n];
        }
        d->ke[k] = s->m * ke;
        d->p[0] += s->m * px;
        d->p[1] += s->m * py;
        d->p[2] += s->m * pz;
    }

    memset(rho, 0, cells * sizeof(double));
    deposit_charge(sp[0]);
    deposit_charge(sp[1]);
    double worst = 0.0;
    for (int j = 0; j < ny; j++) {
        int jm = j == 0 ? ny - 1 : j - 1;
        for (int i = 0; i < nx; i++) {
            int im = i == 0 ? nx - 1 : i - 1;
            size_t c = (size_t)j * nx + i;
            double div = (ex[c] - ex[(size_t)j * nx + im]) + (ey[c] - ey[(size_t)jm * nx + i]);
            double err = fabs(div - rho[c]);
            if (!(err <= worst))
                worst = err;
        }
    }
    d->gauss = worst;
}

static void report(long step, double t, const Diagnostics *d)
{
    printf("%5ld %8.3f  %.10e %.10e %.10e %.10e %.10e\n", step, t, d->we, d->wb, d->ke[0],
           d->ke[1], d->we + d->wb + d->ke[0] + d->ke[1]);
    printf("               p %.10e %.10e %.10e  gauss %.3e\n", d->p[0], d->p[1], d->p[2],
           d->gauss);
}

/* ---- input ---- */

static int whole_in(double v, double lo, double hi)
{
    return v >= lo && v <= hi && v == (double)(long)v;
}

int main(void)
{
    double p[NPARAM];
    int line_no = 0;
    for (int k = 0; k < NPARAM; k++) {
        if (!read_number(&p[k], &line_no)) {
            if (feof(stdin))
                fprintf(stderr, "wave5: standard input ends before the %s "
                        "(expects wave5.ss < wave5.in)\n", param_names[k]);
            else
                fprintf(stderr, "wave5: line %d: the %s is not a number\n", line_no,
                        param_names[k]);
            return 1;
        }
    }
    if (!whole_in(p[P_NX], 4, 4096) || !whole_in(p[P_NY], 4, 4096) ||
        p[P_NX] * p[P_NY] > 4194304.0) {
        fprintf(stderr, "wave5: the mesh must be 4 to 4096 cells each way, at most 4194304 "
                "cells in all\n");
        return 1;
    }
    if (!whole_in(p[P_NP], 2, 20000000) || (long)p[P_NP] % 2 != 0 || !whole_in(p[P_STEPS], 0, 1e9) ||
        !whole_in(p[P_EVERY], 1, 1e9) || !whole_in(p[P_SEED], 0, 4294967295.0)) {
        fprintf(stderr, "wave5: the particle count (even, 2 to 20000000), step count, report "
                "interval and seed must be whole numbers\n");
        return 1;
    }
    double dt = p[P_DT], wpe = p[P_WPE], mratio = p[P_MRATIO];
    if (!(dt > 0.0 && 2.0 * dt * dt < 1.0)) {
        fprintf(stderr, "wave5: the time step must be above 0 and below 1/sqrt(2) "
                "(the Courant limit of the mesh)\n");
        return 1;
    }
    if (!(wpe > 0.0 && wpe * dt < 1.0) || !(mratio >= 1.0 && mratio <= 1e5) ||
        !(p[P_VTHE] >= 0.0 && p[P_VTHE] <= 10.0) || !(p[P_VTHI] >= 0.0 && p[P_VTHI] <= 10.0) ||
        !(fabs(p[P_UD]) <= 100.0) || !(fabs(p[P_BX0]) <= 100.0) || !(fabs(p[P_BZ0]) <= 100.0)) {
        fprintf(stderr, "wave5: plasma parameter out of range (need 0 < wpe * dt < 1, "
                "1 <= mass ratio <= 1e5, thermal spreads 0 to 10, |ud|, |B0| <= 100)\n");
        return 1;
    }

    nx = (int)p[P_NX];
    ny = (int)p[P_NY];
    long np = (long)p[P_NP], steps = (long)p[P_STEPS], every = (long)p[P_EVERY];
    bx0 = p[P_BX0];
    bz0 = p[P_BZ0];
    rng_state = (uint64_t)p[P_SEED] * 0x2545F4914F6CDD1Dull + 1;

    size_t cells = (size_t)nx * ny;
    ex = alloc_zero(cells, sizeof(double));
    ey = alloc_zero(cells, sizeof(double));
    ez = alloc_zero(cells, sizeof(double));
    bx = alloc_zero(cells, sizeof(double));
    by = alloc_zero(cells, sizeof(double));
    bz = alloc_zero(cells, sizeof(double));
    jx = alloc_zero(cells, sizeof(double));
    jy = alloc_zero(cells, sizeof(double));
    jz = alloc_zero(cells, sizeof(double));
    rho = alloc_zero(cells, sizeof(double));

    /* wpe^2 = n q^2 / m with n macro-electrons per unit area and q/m = -1. */
    double density = (double)np / (double)cells;
    double qe = wpe * wpe / density;
    Population elec, ion;
    population_init(&elec, np, -qe, qe);
    population_init(&ion, np, qe, qe * mratio);
    load_particles(&elec, &ion, p[P_VTHE], p[P_UD], p[P_VTHI]);
    Population *sp[2] = {&elec, &ion};

    printf("wave5: %d x %d cells, %ld electrons and %ld ions, %ld steps of %.4f\n", nx, ny,
           np, np, steps, dt);
    printf("wpe %.4f  beam u %.4f  thermal u %.4f / %.4f  mass ratio %.1f  B0 (%.4f, 0, %.4f)\n",
           wpe, p[P_UD], p[P_VTHE], p[P_VTHI], mratio, bx0, bz0);
    printf(" step     time  field E          field B          kinetic e-       "
           "kinetic ions     total\n");

    Diagnostics d;
    diagnose(sp, &d);
    report(0, 0.0, &d);
    for (long step = 1; step <= steps; step++) {
        memset(jx, 0, cells * sizeof(double));
        memset(jy, 0, cells * sizeof(double));
        memset(jz, 0, cells * sizeof(double));
        push_population(&elec, dt);
        push_population(&ion, dt);
        advance_b(0.5 * dt);
        advance_e(dt);
        advance_b(0.5 * dt);
        if (step % every == 0 || step == steps) {
            diagnose(sp, &d);
            report(step, (double)step * dt, &d);
        }
    }

    /* The final state: sums over the particles and the fields. */
    double sx = 0.0, su = 0.0, sf = 0.0;
    for (int k = 0; k < 2; k++)
        for (long n = 0; n < sp[k]->n; n++) {
            sx += sp[k]->x[n] + 2.0 * sp[k]->y[n];
            su += fabs(sp[k]->ux[n]) + fabs(sp[k]->uy[n]) + fabs(sp[k]->uz[n]);
        }
    for (size_t c = 0; c < cells; c++)
        sf += fabs(ex[c]) + fabs(ey[c]) + fabs(ez[c]) + fabs(bx[c]) + fabs(by[c]) +
              fabs(bz[c]);
    printf("checksum positions %.10e  momenta %.10e  fields %.10e\n", sx, su, sf);

    population_free(&elec);
    population_free(&ion);
    free(ex);
    free(ey);
    free(ez);
    free(bx);
    free(by);
    free(bz);
    free(jx);
    free(jy);
    free(jz);
    free(rho);
    return 0;
}
