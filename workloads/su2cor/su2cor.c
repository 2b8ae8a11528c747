/*
 * su2cor: Monte Carlo simulation of SU(2) lattice gauge theory in four
 * dimensions, with the Wilson action.
 *
 *     su2cor.ss < su2cor.in
 *
 * The input is "name value" lines ('#' starts a comment): lx, ly, lz, lt
 * (the lattice, periodic in every direction), beta (the coupling), sweeps,
 * hits (Metropolis trials per link and sweep), step (the size of a trial
 * rotation, 0 < step <= 1), start (0: every link the identity, 1: every
 * link random) and seed.  Every name must be given once.  Words on the
 * command line are ignored.
 *
 * Each link holds an SU(2) matrix a0 + i (a1 s1 + a2 s2 + a3 s3), s the
 * Pauli matrices, stored as the unit quaternion (a0, a1, a2, a3).  A
 * Metropolis trial multiplies the link by a random rotation near the
 * identity and accepts with probability min(1, exp(-dS)); the rotation and
 * its inverse are equally likely, so detailed balance holds.  The random
 * numbers come from a 64-bit xorshift generator of our own and exp from a
 * polynomial of our own: both give the same digits on every machine, which
 * the library's exp does not promise.
 *
 * After each sweep the program prints the average plaquette (split into
 * space-space and space-time planes), the average Polyakov loop, the
 * correlation of Polyakov loops one lattice spacing apart, the correlation
 * of time-slice plaquettes one slice apart, and the acceptance rate.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

#include "params.h"

#define NDIM 4
#define MAX_EXTENT 64

/* ---------------------------------------------------------------------- */
/* Random numbers and exp                                                  */

static uint64_t rng_state;

/* xorshift64*: passes the usual statistical batteries well enough for a
 * Metropolis walk and costs a handful of integer operations. */
static uint64_t rng_next(void)
{
    uint64_t x = rng_state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rng_state = x;
    return x * 0x2545F4914F6CDD1Dull;
}

/* Uniform in [0, 1): the top 53 bits, scaled exactly. */
static double rng_uniform(void)
{
    return (double)(rng_next() >> 11) * (1.0 / 9007199254740992.0);
}

static void rng_seed(uint64_t seed)
{
    /* splitmix64 spreads any seed, 0 included, over the whole state */
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    rng_state = z ? z : 0x9E3779B97F4A7C15ull;
}

/* exp(x) for x <= 0, which is all a Metropolis test needs: x = k ln2 + r
 * with |r| <= ln2 / 2, a Taylor series for exp(r), and 2^k put straight
 * into the exponent bits. */
static double own_exp_negative(double x)
{
    static const double LN2_HI = 6.93147180369123816490e-01;
    static const double LN2_LO = 1.90821492927058770002e-10;
    static const double INV_LN2 = 1.44269504088896338700e+00;
    if (x < -708.0)
        return 0.0;
    double t = x * INV_LN2;
    int k = (int)(t - 0.5);     /* t < 0: truncation toward 0 rounds t - 0.5 up */
    double r = (x - (double)k * LN2_HI) - (double)k * LN2_LO;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 13; n++) {
        term = term * r / (double)n;
        sum += term;
    }
    union {
        double d;
        uint64_t u;
    } scale;
    scale.u = (uint64_t)(1023 + k) << 52;  /* k >= -1022 since x >= -708 */
    return sum * scale.d;
}

/* ---------------------------------------------------------------------- */
/* Quaternions                                                             */

typedef struct {
    double a0, a1, a2, a3;
} Quat;

/* The product of the matrices: (a0, a)(b0, b) = (a0 b0 - a.b, a0 b + b0 a - a x b). */
static inline Quat qmul(Quat a, Quat b)
{
    return (Quat){
        a.a0 * b.a0 - a.a1 * b.a1 - a.a2 * b.a2 - a.a3 * b.a3,
        a.a0 * b.a1 + b.a0 * a.a1 - (a.a2 * b.a3 - a.a3 * b.a2),
        a.a0 * b.a2 + b.a0 * a.a2 - (a.a3 * b.a1 - a.a1 * b.a3),
        a.a0 * b.a3 + b.a0 * a.a3 - (a.a1 * b.a2 - a.a2 * b.a1),
    };
}

/* The hermitian conjugate, the inverse of a unit quaternion. */
static inline Quat qdag(Quat a)
{
    return (Quat){a.a0, -a.a1, -a.a2, -a.a3};
}

static inline Quat qadd(Quat a, Quat b)
{
    return (Quat){a.a0 + b.a0, a.a1 + b.a1, a.a2 + b.a2, a.a3 + b.a3};
}

/* Half the trace of the product a b, without forming it. */
static inline double half_trace_mul(Quat a, Quat b)
{
    return a.a0 * b.a0 - a.a1 * b.a1 - a.a2 * b.a2 - a.a3 * b.a3;
}

/* Back onto the unit sphere: rounding drifts a link off it slowly. */
static Quat qnormalize(Quat a)
{
    double n = sqrt(a.a0 * a.a0 + a.a1 * a.a1 + a.a2 * a.a2 + a.a3 * a.a3);
    double inv = 1.0 / n;
    return (Quat){a.a0 * inv, a.a1 * inv, a.a2 * inv, a.a3 * inv};
}

/* A point of the unit ball, by rejection from the cube. */
static void random_in_ball(double *x, double *y, double *z)
{
    for (;;) {
        *x = 2.0 * rng_uniform() - 1.0;
        *y = 2.0 * rng_uniform() - 1.0;
        *z = 2.0 * rng_uniform() - 1.0;
        double r2 = *x * *x + *y * *y + *z * *z;
        if (r2 <= 1.0 && r2 > 0.0)
            return;
    }
}

/* A rotation near the identity: (sqrt(1 - |e|^2), e) with e uniform in the
 * ball of radius step.  e and -e are equally likely, so a rotation and its
 * inverse are too. */
static Quat random_near_identity(double step)
{
    double x, y, z;
    random_in_ball(&x, &y, &z);
    x *= step;
    y *= step;
    z *= step;
    return (Quat){sqrt(1.0 - (x * x + y * y + z * z)), x, y, z};
}

/* A link drawn uniformly from SU(2) (the unit 3-sphere), for a hot start:
 * two points of the unit disc (Marsaglia's construction). */
static Quat random_su2(void)
{
    double x1, y1, s1, x2, y2, s2;
    do {
        x1 = 2.0 * rng_uniform() - 1.0;
        y1 = 2.0 * rng_uniform() - 1.0;
        s1 = x1 * x1 + y1 * y1;
    } while (s1 >= 1.0);
    do {
        x2 = 2.0 * rng_uniform() - 1.0;
        y2 = 2.0 * rng_uniform() - 1.0;
        s2 = x2 * x2 + y2 * y2;
    } while (s2 >= 1.0 || s2 == 0.0);
    double f = sqrt((1.0 - s1) / s2);
    return qnormalize((Quat){x1, y1, x2 * f, y2 * f});
}

/* ---------------------------------------------------------------------- */
/* The input                                                               */

enum { P_LX, P_LY, P_LZ, P_LT, P_BETA, P_SWEEPS, P_HITS, P_STEP, P_START, P_SEED, P_COUNT };

static Param params[P_COUNT] = {
    [P_LX] = {"lx", 2, MAX_EXTENT, 1, 0, 0},
    [P_LY] = {"ly", 2, MAX_EXTENT, 1, 0, 0},
    [P_LZ] = {"lz", 2, MAX_EXTENT, 1, 0, 0},
    [P_LT] = {"lt", 2, MAX_EXTENT, 1, 0, 0},
    [P_BETA] = {"beta", 0, 100, 0, 0, 0},
    [P_SWEEPS] = {"sweeps", 1, 1000000, 1, 0, 0},
    [P_HITS] = {"hits", 1, 100, 1, 0, 0},
    [P_STEP] = {"step", 1e-6, 1.0, 0, 0, 0},
    [P_START] = {"start", 0, 1, 1, 0, 0},
    [P_SEED] = {"seed", 0, 4294967295.0, 1, 0, 0},
};

/* ---------------------------------------------------------------------- */
/* The lattice                                                             */

typedef struct {
    int extent[NDIM];           /* x, y, z, t */
    int volume;
    int *up, *down;             /* neighbour of site s in direction mu: [s * NDIM + mu] */
    Quat *link;                 /* U_mu(s) at [s * NDIM + mu] */
} Lattice;

static int site_index(const Lattice *lat, const int *c)
{
    return c[0] + lat->extent[0] * (c[1] + lat->extent[1] * (c[2] + lat->extent[2] * c[3]));
}

static void site_coords(const Lattice *lat, int s, int *c)
{
    for (int mu = 0; mu < NDIM; mu++) {
        c[mu] = s % lat->extent[mu];
        s /= lat->extent[mu];
    }
}

static int lattice_init(Lattice *lat, const int *extent)
{
    lat->volume = 1;
    for (int mu = 0; mu < NDIM; mu++) {
        lat->extent[mu] = extent[mu];
        lat->volume *= extent[mu];
    }
    size_t n = (size_t)lat->volume * NDIM;
    lat->up = malloc(n * sizeof(int));
    lat->down = malloc(n * sizeof(int));
    lat->link = malloc(n * sizeof(Quat));
    if (!lat->up || !lat->down || !lat->link)
        return 0;
    for (int s = 0; s < lat->volume; s++) {
        int c[NDIM];
        site_coords(lat, s, c);
        for (int mu = 0; mu < NDIM; mu++) {
            int save = c[mu];
            c[mu] = (save + 1) % extent[mu];
            lat->up[s * NDIM + mu] = site_index(lat, c);
            c[mu] = (save + extent[mu] - 1) % extent[mu];
            lat->down[s * NDIM + mu] = site_index(lat, c);
            c[mu] = save;
        }
    }
    return 1;
}

static void lattice_free(Lattice *lat)
{
    free(lat->up);
    free(lat->down);
    free(lat->link);
}

#define LINK(lat, s, mu) ((lat)->link[(size_t)(s) * NDIM + (mu)])
#define UP(lat, s, mu) ((lat)->up[(s) * NDIM + (mu)])
#define DOWN(lat, s, mu) ((lat)->down[(s) * NDIM + (mu)])

/* The sum of the six staples around U_mu(s): the action's dependence on
 * that link is -beta/2 Tr(U_mu(s) A). */
static Quat staple_sum(const Lattice *lat, int s, int mu)
{
    Quat a = {0, 0, 0, 0};
    int s_mu = UP(lat, s, mu);
    for (int nu = 0; nu < NDIM; nu++) {
        if (nu == mu)
            continue;
        /* forward: U_nu(s+mu) U_mu(s+nu)^+ U_nu(s)^+ */
        int s_nu = UP(lat, s, nu);
        Quat f = qmul(qmul(LINK(lat, s_mu, nu), qdag(LINK(lat, s_nu, mu))),
                      qdag(LINK(lat, s, nu)));
        /* backward: U_nu(s+mu-nu)^+ U_mu(s-nu)^+ U_nu(s-nu) */
        int s_dn = DOWN(lat, s, nu);
        int s_mu_dn = DOWN(lat, s_mu, nu);
        Quat b = qmul(qmul(qdag(LINK(lat, s_mu_dn, nu)), qdag(LINK(lat, s_dn, mu))),
                      LINK(lat, s_dn, nu));
        a = qadd(a, qadd(f, b));
    }
    return a;
}

/* One sweep over every link; returns the number of accepted trials. */
static long sweep(Lattice *lat, double beta, int hits, double step)
{
    long accepted = 0;
    for (int s = 0; s < lat->volume; s++)
        for (int mu = 0; mu < NDIM; mu++) {
            Quat a = staple_sum(lat, s, mu);
            Quat u = LINK(lat, s, mu);
            double old = half_trace_mul(u, a);
            for (int h = 0; h < hits; h++) {
                Quat trial = qmul(random_near_identity(step), u);
                double now = half_trace_mul(trial, a);
                /* dS = -beta (now - old) */
                double ds = -beta * (now - old);
                if (ds <= 0.0 || rng_uniform() < own_exp_negative(-ds)) {
                    u = trial;
                    old = now;
                    accepted++;
                }
            }
            LINK(lat, s, mu) = qnormalize(u);
        }
    return accepted;
}

/* Half the trace of the plaquette in the (mu, nu) plane at s. */
static double plaquette(const Lattice *lat, int s, int mu, int nu)
{
    Quat p = qmul(LINK(lat, s, mu), LINK(lat, UP(lat, s, mu), nu));
    Quat q = qmul(LINK(lat, s, nu), LINK(lat, UP(lat, s, nu), mu));
    return half_trace_mul(p, qdag(q));
}

typedef struct {
    double plaq_space, plaq_time;       /* averages over space-space and space-time planes */
    double poly, poly_corr, slice_corr;
} Measures;

static Measures measure(const Lattice *lat, double *slice, double *poly)
{
    Measures m = {0, 0, 0, 0, 0};
    int lt = lat->extent[3];
    int spatial = lat->volume / lt;
    for (int t = 0; t < lt; t++)
        slice[t] = 0.0;
    for (int s = 0; s < lat->volume; s++) {
        int t = s / spatial;
        for (int mu = 0; mu < NDIM; mu++)
            for (int nu = mu + 1; nu < NDIM; nu++) {
                double p = plaquette(lat, s, mu, nu);
                if (nu == 3) {
                    m.plaq_time += p;
                } else {
                    m.plaq_space += p;
                    slice[t] += p;
                }
            }
    }
    m.plaq_space /= 3.0 * lat->volume;
    m.plaq_time /= 3.0 * lat->volume;

    /* time-slice correlation of the space-space plaquette, one slice apart */
    double mean = 0.0;
    for (int t = 0; t < lt; t++) {
        slice[t] /= 3.0 * spatial;
        mean += slice[t];
    }
    mean /= lt;
    for (int t = 0; t < lt; t++)
        m.slice_corr += (slice[t] - mean) * (slice[(t + 1) % lt] - mean);
    m.slice_corr /= lt;

    /* Polyakov loops: the product of the time links around the lattice.
     * Sites s < spatial are the t = 0 slice. */
    for (int s = 0; s < spatial; s++) {
        Quat l = LINK(lat, s, 3);
        int x = UP(lat, s, 3);
        for (int t = 1; t < lt; t++) {
            l = qmul(l, LINK(lat, x, 3));
            x = UP(lat, x, 3);
        }
        poly[s] = l.a0;
        m.poly += l.a0;
    }
    m.poly /= spatial;
    for (int s = 0; s < spatial; s++)
        for (int mu = 0; mu < 3; mu++)
            m.poly_corr += poly[s] * poly[UP(lat, s, mu)];
    m.poly_corr /= 3.0 * spatial;
    return m;
}

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;                 /* the catalogue's extra words are not ours */
    if (!read_params(stdin, params, P_COUNT, "su2cor"))
        return 1;
    int extent[NDIM];
    for (int mu = 0; mu < NDIM; mu++)
        extent[mu] = (int)params[P_LX + mu].value;
    double beta = params[P_BETA].value, step = params[P_STEP].value;
    int sweeps = (int)params[P_SWEEPS].value, hits = (int)params[P_HITS].value;
    int hot = (int)params[P_START].value;
    rng_seed((uint64_t)params[P_SEED].value);

    Lattice lat;
    double *slice = malloc((size_t)extent[3] * sizeof(double));
    if (!lattice_init(&lat, extent) || !slice) {
        fprintf(stderr, "su2cor: out of memory\n");
        return 1;
    }
    double *poly = malloc((size_t)(lat.volume / extent[3]) * sizeof(double));
    if (!poly) {
        fprintf(stderr, "su2cor: out of memory\n");
        return 1;
    }
    for (int s = 0; s < lat.volume; s++)
        for (int mu = 0; mu < NDIM; mu++)
            LINK(&lat, s, mu) = hot ? random_su2() : (Quat){1, 0, 0, 0};

    printf("SU(2) %dx%dx%dx%d beta %.6f, %d sweeps of %d hits, step %.4f, %s start\n",
           extent[0], extent[1], extent[2], extent[3], beta, sweeps, hits, step,
           hot ? "hot" : "cold");
    printf("sweep  plaquette        space            time             polyakov          "
           "poly-corr         slice-corr        accept\n");
    double plaq_sum = 0.0;
    long trials = (long)lat.volume * NDIM * hits;
    for (int k = 1; k <= sweeps; k++) {
        long accepted = sweep(&lat, beta, hits, step);
        Measures m = measure(&lat, slice, poly);
        double plaq = 0.5 * (m.plaq_space + m.plaq_time);
        plaq_sum += plaq;
        printf("%5d  %.10e %.10e %.10e %+.10e %+.10e %+.10e %.6f\n", k, plaq, m.plaq_space,
               m.plaq_time, m.poly, m.poly_corr, m.slice_corr, (double)accepted / trials);
    }
    printf("mean plaquette over %d sweeps %.10e\n", sweeps, plaq_sum / sweeps);
    free(slice);
    free(poly);
    lattice_free(&lat);
    return 0;
}
