/*
 * hydro2d: a supersonic jet of light gas driven into a denser ambient gas,
 * as in simulations of extragalactic jets.  The compressible Navier-Stokes
 * equations on a fixed (Eulerian) two-dimensional grid, plane-parallel,
 * with a passive tracer that marks jet material.
 *
 *     hydro2d.ss < hydro2d.in
 *
 * The input is "name value" lines ('#' starts a comment): nx, ny (cells
 * along and across the jet), radius (the jet's radius in cells), steps,
 * print (report every that many steps), gamma, cfl, eta (jet density over
 * ambient density), mach (jet speed over the jet's sound speed), mu (the
 * dynamic viscosity) and prandtl.  Every name must be given once.  Words on
 * the command line are ignored.
 *
 * Units: the jet radius is 1, the ambient density is 1 and the ambient
 * sound speed is 1, so the ambient pressure is 1/gamma; the jet is in
 * pressure balance with its surroundings.
 *
 * The scheme is MUSCL-Hancock: limited linear slopes in each cell, a half
 * step of the primitive equations to the middle of the time step, the HLL
 * approximate Riemann solver at every face, and an unsplit conservative
 * update.  Viscous stresses and heat conduction are added to the face
 * fluxes by central differences at the old time level.  The time step
 * follows from the fastest signal (|u| + c in each direction) and the
 * diffusion limit of every cell; sqrt is the only library function used,
 * and it rounds correctly on every machine, so the output is the same to
 * the last digit everywhere.
 *
 * Boundaries: on the left the jet nozzle (fixed inflow) inside the jet
 * radius and a reflecting wall outside it; the other three sides are open
 * (zero-gradient outflow).  Two layers of ghost cells surround the grid.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

#include "params.h"

#define NG 2                    /* ghost layers */
#define MAX_CELLS 4096          /* per direction */
#define NVAR 5                  /* density, x and y momentum, energy, tracer */

/* Floors that keep a cell physical where a strong rarefaction would empty
 * it; in the runs we make they are far below anything the flow reaches,
 * and the report counts how often they acted. */
#define RHO_FLOOR 1e-6
#define P_FLOOR 1e-8

/* ---------------------------------------------------------------------- */
/* The input                                                               */

enum { P_NX, P_NY, P_RADIUS, P_STEPS, P_PRINT, P_GAMMA, P_CFL, P_ETA, P_MACH, P_MU,
       P_PRANDTL, P_COUNT };

static Param params[P_COUNT] = {
    [P_NX] = {"nx", 8, MAX_CELLS, 1, 0, 0},
    [P_NY] = {"ny", 8, MAX_CELLS, 1, 0, 0},
    [P_RADIUS] = {"radius", 1, MAX_CELLS / 2, 1, 0, 0},
    [P_STEPS] = {"steps", 1, 1000000, 1, 0, 0},
    [P_PRINT] = {"print", 1, 1000000, 1, 0, 0},
    [P_GAMMA] = {"gamma", 1.01, 3.0, 0, 0, 0},
    [P_CFL] = {"cfl", 0.01, 0.9, 0, 0, 0},
    [P_ETA] = {"eta", 1e-4, 1e4, 0, 0, 0},
    [P_MACH] = {"mach", 0, 100, 0, 0, 0},
    [P_MU] = {"mu", 0, 10, 0, 0, 0},
    [P_PRANDTL] = {"prandtl", 0.01, 100, 0, 0, 0},
};

/* ---------------------------------------------------------------------- */
/* The state                                                               */

typedef struct {
    double r, u, v, p, f;       /* density, velocity, pressure, jet fraction */
} Prim;

typedef struct {
    int nx, ny, w, hgt;         /* real cells; row length and rows with ghosts */
    double h;                   /* cell size */
    double gamma, mu, kappa;
    Prim jet;                   /* the nozzle's state */
    double ambient_p;
    int radius;
    /* conserved variables of the real cells (ghost slots unused) */
    double *cons[NVAR];
    /* primitive variables, ghosts included */
    Prim *w0;                   /* at the old time level */
    Prim *wh;                   /* advanced half a step */
    Prim *sx, *sy;              /* limited slopes (differences per cell) */
    double *fx[NVAR], *fy[NVAR];/* face fluxes: fx at the face left of cell k, fy below it */
    long floors;                /* times a floor acted */
} Flow;

#define IDX(fl, i, j) ((size_t)(j) * (size_t)(fl)->w + (size_t)(i))

static void *alloc_or_die(size_t count, size_t size)
{
    void *p = calloc(count, size);
    if (!p) {
        fprintf(stderr, "hydro2d: out of memory\n");
        exit(1);
    }
    return p;
}

static void flow_init(Flow *fl)
{
    fl->nx = (int)params[P_NX].value;
    fl->ny = (int)params[P_NY].value;
    fl->radius = (int)params[P_RADIUS].value;
    fl->w = fl->nx + 2 * NG;
    fl->hgt = fl->ny + 2 * NG;
    fl->h = 1.0 / fl->radius;
    fl->gamma = params[P_GAMMA].value;
    fl->mu = params[P_MU].value;
    /* heat conductivity from the Prandtl number, with the gas constant 1 so
     * that the temperature is p / rho and cp = gamma / (gamma - 1) */
    fl->kappa = fl->mu * fl->gamma / ((fl->gamma - 1.0) * params[P_PRANDTL].value);
    fl->ambient_p = 1.0 / fl->gamma;
    double eta = params[P_ETA].value;
    fl->jet.r = eta;
    fl->jet.p = fl->ambient_p;
    fl->jet.u = params[P_MACH].value * sqrt(fl->gamma * fl->jet.p / eta);
    fl->jet.v = 0.0;
    fl->jet.f = 1.0;
    fl->floors = 0;

    size_t cells = (size_t)fl->w * (size_t)fl->hgt;
    for (int q = 0; q < NVAR; q++) {
        fl->cons[q] = alloc_or_die(cells, sizeof(double));
        fl->fx[q] = alloc_or_die(cells, sizeof(double));
        fl->fy[q] = alloc_or_die(cells, sizeof(double));
    }
    fl->w0 = alloc_or_die(cells, sizeof(Prim));
    fl->wh = alloc_or_die(cells, sizeof(Prim));
    fl->sx = alloc_or_die(cells, sizeof(Prim));
    fl->sy = alloc_or_die(cells, sizeof(Prim));

    /* Gas at rest everywhere, the jet not yet in: it enters through the
     * nozzle from the first step on. */
    for (int j = NG; j < NG + fl->ny; j++)
        for (int i = NG; i < NG + fl->nx; i++) {
            size_t k = IDX(fl, i, j);
            fl->w0[k] = (Prim){1.0, 0.0, 0.0, fl->ambient_p, 0.0};
        }
}

static void flow_free(Flow *fl)
{
    for (int q = 0; q < NVAR; q++) {
        free(fl->cons[q]);
        free(fl->fx[q]);
        free(fl->fy[q]);
    }
    free(fl->w0);
    free(fl->wh);
    free(fl->sx);
    free(fl->sy);
}

static void to_conserved(const Flow *fl, const Prim *w, double *c)
{
    c[0] = w->r;
    c[1] = w->r * w->u;
    c[2] = w->r * w->v;
    c[3] = w->p / (fl->gamma - 1.0) + 0.5 * w->r * (w->u * w->u + w->v * w->v);
    c[4] = w->r * w->f;
}

static void to_primitive(Flow *fl, size_t k)
{
    double r = fl->cons[0][k];
    if (r < RHO_FLOOR) {
        r = RHO_FLOOR;
        fl->cons[0][k] = r;
        fl->floors++;
    }
    double u = fl->cons[1][k] / r, v = fl->cons[2][k] / r;
    double kinetic = 0.5 * r * (u * u + v * v);
    double p = (fl->gamma - 1.0) * (fl->cons[3][k] - kinetic);
    if (p < P_FLOOR) {
        p = P_FLOOR;
        fl->cons[3][k] = p / (fl->gamma - 1.0) + kinetic;
        fl->floors++;
    }
    double f = fl->cons[4][k] / r;
    if (f < 0.0)
        f = 0.0;
    else if (f > 1.0)
        f = 1.0;
    fl->w0[k] = (Prim){r, u, v, p, f};
}

/* ---------------------------------------------------------------------- */
/* Boundaries                                                              */

static void fill_ghosts(Flow *fl)
{
    int nx = fl->nx, ny = fl->ny;
    Prim *w = fl->w0;
    for (int j = NG; j < NG + ny; j++) {
        /* centre of the row, measured from the jet's axis */
        double y = ((j - NG) + 0.5) * fl->h - 0.5 * ny * fl->h;
        int nozzle = y > -1.0 && y < 1.0;
        for (int g = 0; g < NG; g++) {
            size_t ghost = IDX(fl, NG - 1 - g, j);
            if (nozzle) {
                w[ghost] = fl->jet;
            } else {
                w[ghost] = w[IDX(fl, NG + g, j)];
                w[ghost].u = -w[ghost].u;
            }
            w[IDX(fl, NG + nx + g, j)] = w[IDX(fl, NG + nx - 1, j)];
        }
    }
    /* whole rows, ghost columns included, so the corners are filled too */
    for (int g = 0; g < NG; g++) {
        memcpy(&w[IDX(fl, 0, NG - 1 - g)], &w[IDX(fl, 0, NG)], (size_t)fl->w * sizeof(Prim));
        memcpy(&w[IDX(fl, 0, NG + ny + g)], &w[IDX(fl, 0, NG + ny - 1)],
               (size_t)fl->w * sizeof(Prim));
    }
}

/* ---------------------------------------------------------------------- */
/* One step                                                                */

static double sound_speed(const Flow *fl, const Prim *w)
{
    return sqrt(fl->gamma * w->p / w->r);
}

/* The largest stable step: the fastest signal in each direction and the
 * diffusion of momentum and heat. */
static double time_step(const Flow *fl, double cfl)
{
    double diffusion = 4.0 / 3.0 > fl->gamma / params[P_PRANDTL].value
                       ? 4.0 / 3.0 : fl->gamma / params[P_PRANDTL].value;
    double rate_max = 0.0;
    for (int j = NG; j < NG + fl->ny; j++)
        for (int i = NG; i < NG + fl->nx; i++) {
            const Prim *w = &fl->w0[IDX(fl, i, j)];
            double c = sound_speed(fl, w);
            double au = w->u < 0 ? -w->u : w->u;
            double av = w->v < 0 ? -w->v : w->v;
            double rate = (au + c + av + c) / fl->h
                          + 4.0 * diffusion * fl->mu / (w->r * fl->h * fl->h);
            if (rate > rate_max)
                rate_max = rate;
        }
    return cfl / rate_max;
}

/* Monotonized central limiter on the differences to either side. */
static double limit(double left, double right)
{
    if (left * right <= 0.0)
        return 0.0;
    double centre = 0.5 * (left + right);
    double a = centre < 0 ? -centre : centre;
    double l2 = 2.0 * (left < 0 ? -left : left);
    double r2 = 2.0 * (right < 0 ? -right : right);
    if (l2 < a)
        a = l2;
    if (r2 < a)
        a = r2;
    return left < 0 ? -a : a;
}

static Prim limit_prim(const Prim *lo, const Prim *mid, const Prim *hi)
{
    return (Prim){
        limit(mid->r - lo->r, hi->r - mid->r),
        limit(mid->u - lo->u, hi->u - mid->u),
        limit(mid->v - lo->v, hi->v - mid->v),
        limit(mid->p - lo->p, hi->p - mid->p),
        limit(mid->f - lo->f, hi->f - mid->f),
    };
}

/* Slopes and the half step, on the real cells and one ring of ghosts (the
 * faces of the real cells need both neighbours' states). */
static void predict(Flow *fl, double dt)
{
    double half = 0.5 * dt / fl->h;
    double gamma = fl->gamma;
    size_t w = (size_t)fl->w;
    for (int j = NG - 1; j < NG + fl->ny + 1; j++)
        for (int i = NG - 1; i < NG + fl->nx + 1; i++) {
            size_t k = IDX(fl, i, j);
            const Prim *c = &fl->w0[k];
            Prim dx = limit_prim(&fl->w0[k - 1], c, &fl->w0[k + 1]);
            Prim dy = limit_prim(&fl->w0[k - w], c, &fl->w0[k + w]);
            fl->sx[k] = dx;
            fl->sy[k] = dy;
            Prim *o = &fl->wh[k];
            o->r = c->r - half * (c->u * dx.r + c->r * dx.u + c->v * dy.r + c->r * dy.v);
            o->u = c->u - half * (c->u * dx.u + c->v * dy.u + dx.p / c->r);
            o->v = c->v - half * (c->u * dx.v + c->v * dy.v + dy.p / c->r);
            o->p = c->p - half * (gamma * c->p * (dx.u + dy.v) + c->u * dx.p + c->v * dy.p);
            o->f = c->f - half * (c->u * dx.f + c->v * dy.f);
        }
}

/* HLL flux through a face whose normal velocity is un and tangential one ut;
 * out[1] is the normal momentum flux, out[2] the tangential one. */
static void hll(const Flow *fl, Prim l, Prim r, int normal_is_u, double *out)
{
    double gm1 = fl->gamma - 1.0;
    double unl = normal_is_u ? l.u : l.v, utl = normal_is_u ? l.v : l.u;
    double unr = normal_is_u ? r.u : r.v, utr = normal_is_u ? r.v : r.u;
    double cl = sqrt(fl->gamma * l.p / l.r), cr = sqrt(fl->gamma * r.p / r.r);
    double sl = unl - cl < unr - cr ? unl - cl : unr - cr;
    double sr = unl + cl > unr + cr ? unl + cl : unr + cr;

    double el = l.p / gm1 + 0.5 * l.r * (unl * unl + utl * utl);
    double er = r.p / gm1 + 0.5 * r.r * (unr * unr + utr * utr);
    double ul[NVAR] = {l.r, l.r * unl, l.r * utl, el, l.r * l.f};
    double ur[NVAR] = {r.r, r.r * unr, r.r * utr, er, r.r * r.f};
    double fl_[NVAR] = {l.r * unl, l.r * unl * unl + l.p, l.r * unl * utl, (el + l.p) * unl,
                        l.r * l.f * unl};
    double fr[NVAR] = {r.r * unr, r.r * unr * unr + r.p, r.r * unr * utr, (er + r.p) * unr,
                       r.r * r.f * unr};
    if (sl >= 0.0) {
        memcpy(out, fl_, sizeof fl_);
    } else if (sr <= 0.0) {
        memcpy(out, fr, sizeof fr);
    } else {
        double inv = 1.0 / (sr - sl);
        for (int q = 0; q < NVAR; q++)
            out[q] = (sr * fl_[q] - sl * fr[q] + sl * sr * (ur[q] - ul[q])) * inv;
    }
}

static Prim face_state(const Prim *mid, const Prim *slope, double sign, long *floors)
{
    Prim s = {
        mid->r + sign * 0.5 * slope->r,
        mid->u + sign * 0.5 * slope->u,
        mid->v + sign * 0.5 * slope->v,
        mid->p + sign * 0.5 * slope->p,
        mid->f + sign * 0.5 * slope->f,
    };
    if (s.r < RHO_FLOOR) {
        s.r = RHO_FLOOR;
        ++*floors;
    }
    if (s.p < P_FLOOR) {
        s.p = P_FLOOR;
        ++*floors;
    }
    return s;
}

/* Inviscid plus viscous fluxes through every face of the real cells. */
static void face_fluxes(Flow *fl)
{
    size_t w = (size_t)fl->w;
    double h = fl->h, mu = fl->mu, kappa = fl->kappa;
    const Prim *w0 = fl->w0;
    double out[NVAR];

    /* x faces: the face left of cell (i, j), for i up to one past the end */
    for (int j = NG; j < NG + fl->ny; j++)
        for (int i = NG; i <= NG + fl->nx; i++) {
            size_t b = IDX(fl, i, j), a = b - 1;
            Prim l = face_state(&fl->wh[a], &fl->sx[a], 1.0, &fl->floors);
            Prim r = face_state(&fl->wh[b], &fl->sx[b], -1.0, &fl->floors);
            hll(fl, l, r, 1, out);
            double ux = (w0[b].u - w0[a].u) / h;
            double vx = (w0[b].v - w0[a].v) / h;
            double uy = (w0[a + w].u - w0[a - w].u + w0[b + w].u - w0[b - w].u) / (4.0 * h);
            double vy = (w0[a + w].v - w0[a - w].v + w0[b + w].v - w0[b - w].v) / (4.0 * h);
            double txx = mu * (4.0 / 3.0 * ux - 2.0 / 3.0 * vy);
            double txy = mu * (uy + vx);
            double tx = (w0[b].p / w0[b].r - w0[a].p / w0[a].r) / h;
            double uf = 0.5 * (w0[a].u + w0[b].u), vf = 0.5 * (w0[a].v + w0[b].v);
            fl->fx[0][b] = out[0];
            fl->fx[1][b] = out[1] - txx;
            fl->fx[2][b] = out[2] - txy;
            fl->fx[3][b] = out[3] - (uf * txx + vf * txy + kappa * tx);
            fl->fx[4][b] = out[4];
        }

    /* y faces: the face below cell (i, j) */
    for (int j = NG; j <= NG + fl->ny; j++)
        for (int i = NG; i < NG + fl->nx; i++) {
            size_t b = IDX(fl, i, j), a = b - w;
            Prim l = face_state(&fl->wh[a], &fl->sy[a], 1.0, &fl->floors);
            Prim r = face_state(&fl->wh[b], &fl->sy[b], -1.0, &fl->floors);
            hll(fl, l, r, 0, out);
            double uy = (w0[b].u - w0[a].u) / h;
            double vy = (w0[b].v - w0[a].v) / h;
            double ux = (w0[a + 1].u - w0[a - 1].u + w0[b + 1].u - w0[b - 1].u) / (4.0 * h);
            double vx = (w0[a + 1].v - w0[a - 1].v + w0[b + 1].v - w0[b - 1].v) / (4.0 * h);
            double tyy = mu * (4.0 / 3.0 * vy - 2.0 / 3.0 * ux);
            double txy = mu * (uy + vx);
            double ty = (w0[b].p / w0[b].r - w0[a].p / w0[a].r) / h;
            double uf = 0.5 * (w0[a].u + w0[b].u), vf = 0.5 * (w0[a].v + w0[b].v);
            fl->fy[0][b] = out[0];
            fl->fy[1][b] = out[2] - txy;    /* hll's tangential part is x here */
            fl->fy[2][b] = out[1] - tyy;
            fl->fy[3][b] = out[3] - (uf * txy + vf * tyy + kappa * ty);
            fl->fy[4][b] = out[4];
        }
}

static void update(Flow *fl, double dt)
{
    size_t w = (size_t)fl->w;
    double ratio = dt / fl->h;
    for (int q = 0; q < NVAR; q++) {
        double *c = fl->cons[q];
        const double *fx = fl->fx[q], *fy = fl->fy[q];
        for (int j = NG; j < NG + fl->ny; j++)
            for (int i = NG; i < NG + fl->nx; i++) {
                size_t k = IDX(fl, i, j);
                c[k] -= ratio * ((fx[k + 1] - fx[k]) + (fy[k + w] - fy[k]));
            }
    }
    for (int j = NG; j < NG + fl->ny; j++)
        for (int i = NG; i < NG + fl->nx; i++)
            to_primitive(fl, IDX(fl, i, j));
}

/* ---------------------------------------------------------------------- */
/* Reports                                                                 */

static void report(const Flow *fl, int step, double time, double dt)
{
    double total[NVAR] = {0, 0, 0, 0, 0};
    double rmin = 1e300, rmax = -1e300, pmin = 1e300, pmax = -1e300, mach_max = 0.0;
    double head = 0.0;          /* farthest reach of jet material */
    double area = fl->h * fl->h;
    for (int j = NG; j < NG + fl->ny; j++)
        for (int i = NG; i < NG + fl->nx; i++) {
            size_t k = IDX(fl, i, j);
            for (int q = 0; q < NVAR; q++)
                total[q] += fl->cons[q][k];
            const Prim *w = &fl->w0[k];
            if (w->r < rmin)
                rmin = w->r;
            if (w->r > rmax)
                rmax = w->r;
            if (w->p < pmin)
                pmin = w->p;
            if (w->p > pmax)
                pmax = w->p;
            double mach2 = (w->u * w->u + w->v * w->v) * w->r / (fl->gamma * w->p);
            if (mach2 > mach_max)
                mach_max = mach2;
            double x = (i - NG + 1) * fl->h;
            if (w->f > 0.5 && x > head)
                head = x;
        }
    printf("step %6d  t %.6e  dt %.6e  head %.4f\n", step, time, dt, head);
    printf("   mass %.10e  xmom %.10e  ymom %.10e  energy %.10e  jet %.10e\n",
           total[0] * area, total[1] * area, total[2] * area, total[3] * area, total[4] * area);
    printf("   rho [%.10e, %.10e]  p [%.10e, %.10e]  mach max %.10e\n",
           rmin, rmax, pmin, pmax, sqrt(mach_max));
}

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;                 /* the catalogue's extra words are not ours */
    if (!read_params(stdin, params, P_COUNT, "hydro2d"))
        return 1;
    if (2 * params[P_RADIUS].value > params[P_NY].value) {
        fprintf(stderr, "hydro2d: the jet (radius %.0f cells) is wider than the grid\n",
                params[P_RADIUS].value);
        return 1;
    }
    Flow fl;
    flow_init(&fl);
    int steps = (int)params[P_STEPS].value, every = (int)params[P_PRINT].value;
    double cfl = params[P_CFL].value;
    printf("jet: %d x %d cells, radius %d cells, gamma %.4f, density ratio %.4e, mach %.4f\n",
           fl.nx, fl.ny, fl.radius, fl.gamma, params[P_ETA].value, params[P_MACH].value);
    printf("     jet speed %.10e, viscosity %.4e, conductivity %.10e\n",
           fl.jet.u, fl.mu, fl.kappa);

    for (int j = NG; j < NG + fl.ny; j++)
        for (int i = NG; i < NG + fl.nx; i++) {
            size_t k = IDX(&fl, i, j);
            double c[NVAR];
            to_conserved(&fl, &fl.w0[k], c);
            for (int q = 0; q < NVAR; q++)
                fl.cons[q][k] = c[q];
        }

    double time = 0.0, dt = 0.0;
    report(&fl, 0, time, dt);
    for (int step = 1; step <= steps; step++) {
        fill_ghosts(&fl);
        dt = time_step(&fl, cfl);
        predict(&fl, dt);
        face_fluxes(&fl);
        update(&fl, dt);
        time += dt;
        if (step % every == 0 || step == steps)
            report(&fl, step, time, dt);
    }
    printf("floors applied %ld times\n", fl.floors);
    flow_free(&fl);
    return 0;
}
