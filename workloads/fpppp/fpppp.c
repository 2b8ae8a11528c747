/*
 * fpppp: two-electron repulsion integrals over contracted Gaussian sp shells
 * and their first derivatives, for a handful of atoms, contracted with a
 * closed-shell model density: the two-electron energy (Coulomb and exchange)
 * and its gradient, the part of a Hartree-Fock force calculation that costs
 * the most.
 *
 * Every atom carries one valence sp shell (s, px, py, pz sharing exponents,
 * with separate s and p contraction coefficients).  The shell quartets are
 * visited once each (i >= j, k >= l, ij >= kl) with their permutational
 * weight; for every primitive quartet the Boys function is evaluated and the
 * straight-line recurrence code of eri_sp.c computes all 256 integrals and
 * their derivatives on three centres; the fourth follows from translational
 * invariance.
 *
 * The Boys function comes from a table built at start-up by its series and
 * downward recursion, evaluated by a six-term Taylor expansion; e^x is our own
 * (range reduction and a polynomial): the program uses only + - * / and sqrt,
 * so its output is the same bit for bit on every IEEE machine built with
 * -ffp-contract=off.
 *
 * Input on standard input, numbers separated by white space, '#' starts a
 * comment:
 *     natoms                      1 .. 32
 *     nprim                       primitives per shell, 1 .. 6
 *     nprim lines:  exponent  s-coefficient  p-coefficient
 *     natoms lines: charge  x  y  z  scale
 * The exponents are those of a shell of scale 1; an atom's shell uses them
 * times scale^2.  Charges are valence charges (the core is not modelled);
 * coordinates are in bohr.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

#include "portable_math.h"

#include "eri_sp.h"

#define PI 3.14159265358979323846
#define MAXATOMS 32
#define MAXPRIM 6
#define NFUNC 4                 /* functions of an sp shell */
#define NQUAD (NFUNC * NFUNC * NFUNC * NFUNC)

/* Primitive quartets whose prefactor falls below this are skipped. */
#define SCREEN 1.0e-15

typedef struct {
    double charge, pos[3], scale;
    int nprim;
    double alpha[MAXPRIM];
    double cs[MAXPRIM], cp[MAXPRIM];    /* contraction times primitive normalisation */
} Atom;

static int natoms, nprim, nbf, nocc;
static double base_alpha[MAXPRIM], base_cs[MAXPRIM], base_cp[MAXPRIM];
static Atom atoms[MAXATOMS];
static double *dens;            /* nbf x nbf model density */

/* ---------------------------------------------------------------- input */

static void Fail(const char *msg)
{
    fprintf(stderr, "fpppp: %s\n", msg);
    exit(1);
}

static int lineno = 1;

/* The next number of standard input; '#' comments run to the end of a line. */
static double Next(const char *what)
{
    char tok[64];
    int ch, n = 0;
    for (;;) {
        ch = getchar();
        if (ch == '#') {
            while (ch != '\n' && ch != EOF)
                ch = getchar();
        }
        if (ch == '\n')
            lineno++;
        if (ch == EOF || !(ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'))
            break;
    }
    if (ch == EOF) {
        fprintf(stderr, "fpppp: input ends before %s\n", what);
        exit(1);
    }
    while (ch != EOF && ch != '#' && !(ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')) {
        if (n < (int)sizeof tok - 1)
            tok[n++] = (char)ch;
        ch = getchar();
    }
    if (ch != EOF)
        ungetc(ch, stdin);
    tok[n] = '\0';
    char *end;
    double v = strtod(tok, &end);
    if (end == tok || *end != '\0' || n >= (int)sizeof tok - 1) {
        int printable = n < 32;
        for (int i = 0; i < n; i++)
            if (tok[i] < 0x21 || tok[i] > 0x7e)
                printable = 0;
        if (printable)
            fprintf(stderr, "fpppp: line %d: '%s' is not a number (reading %s)\n", lineno, tok,
                    what);
        else
            fprintf(stderr, "fpppp: line %d: not a number (reading %s)\n", lineno, what);
        exit(1);
    }
    return v;
}

static int NextCount(const char *what, int lo, int hi)
{
    double v = Next(what);
    if (!(v >= lo && v <= hi) || v != (double)(int)v) {
        fprintf(stderr, "fpppp: %s must be a whole number from %d to %d\n", what, lo, hi);
        exit(1);
    }
    return (int)v;
}

static void ReadInput(void)
{
    natoms = NextCount("the number of atoms", 1, MAXATOMS);
    nprim = NextCount("the number of primitives", 1, MAXPRIM);
    for (int k = 0; k < nprim; k++) {
        base_alpha[k] = Next("an exponent");
        base_cs[k] = Next("an s coefficient");
        base_cp[k] = Next("a p coefficient");
        if (!(base_alpha[k] > 1.0e-6 && base_alpha[k] < 1.0e6))
            Fail("exponents must lie between 1e-6 and 1e6");
    }
    for (int a = 0; a < natoms; a++) {
        Atom *at = &atoms[a];
        at->charge = Next("a charge");
        for (int i = 0; i < 3; i++)
            at->pos[i] = Next("a coordinate");
        at->scale = Next("a shell scale");
        if (!(at->charge >= 0.0 && at->charge <= 100.0))
            Fail("charges must lie between 0 and 100");
        for (int i = 0; i < 3; i++)
            if (!(fabs(at->pos[i]) <= 1.0e3))
                Fail("coordinates must lie within 1000 bohr of the origin");
        if (!(at->scale >= 0.1 && at->scale <= 10.0))
            Fail("shell scales must lie between 0.1 and 10");
    }
    int ch;
    while ((ch = getchar()) != EOF) {
        if (ch == '#')
            while (ch != '\n' && ch != EOF)
                ch = getchar();
        else if (!(ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'))
            Fail("unexpected data after the last atom");
    }
    for (int a = 0; a < natoms; a++)
        for (int b = 0; b < a; b++) {
            double r2 = 0.0;
            for (int i = 0; i < 3; i++) {
                double d = atoms[a].pos[i] - atoms[b].pos[i];
                r2 += d * d;
            }
            if (r2 < 0.01)
                Fail("two atoms sit at the same place");
        }
}

/* ------------------------------------------------- elementary functions */

/*
 * The Boys function F_m(T) = int_0^1 t^(2m) e^(-T t^2) dt for m = 0..5.
 * Below BOYS_TMAX: a table on a grid of BOYS_STEP, Taylor expansion about the
 * nearest grid point (dF_m/dT = -F_(m+1)) for the highest order, downward
 * recursion for the others.  Above: the asymptotic F_0 and upward recursion.
 */
#define BOYS_M 5
#define BOYS_TAYLOR 7
#define BOYS_STEP 0.05
#define BOYS_TMAX 40.0
#define BOYS_NGRID 801          /* BOYS_TMAX / BOYS_STEP + 1 */

static double boys_table[BOYS_NGRID][BOYS_M + BOYS_TAYLOR + 1];

static void BoysInit(void)
{
    int top = BOYS_M + BOYS_TAYLOR;
    for (int g = 0; g < BOYS_NGRID; g++) {
        double t = (double)g * BOYS_STEP;
        double et = portable_exp(-t);
        /* Series for the highest order: e^-T sum (2T)^i / ((2m+1)(2m+3)...(2m+2i+1)). */
        double term = 1.0 / (double)(2 * top + 1), sum = term;
        for (int i = 1; i < 1000 && term > 1.0e-17 * sum; i++) {
            term *= 2.0 * t / (double)(2 * top + 2 * i + 1);
            sum += term;
        }
        boys_table[g][top] = et * sum;
        for (int m = top - 1; m >= 0; m--)
            boys_table[g][m] = (2.0 * t * boys_table[g][m + 1] + et) / (double)(2 * m + 1);
    }
}

static void Boys(double t, double *f)
{
    double et = portable_exp(-t);
    if (t < BOYS_TMAX) {
        int g = (int)(t * (1.0 / BOYS_STEP) + 0.5);
        double h = (double)g * BOYS_STEP - t;
        const double *row = boys_table[g];
        double s = row[BOYS_M + BOYS_TAYLOR];
        for (int k = BOYS_TAYLOR; k >= 1; k--)
            s = row[BOYS_M + k - 1] + s * h / (double)k;
        f[BOYS_M] = s;
        for (int m = BOYS_M - 1; m >= 0; m--)
            f[m] = (2.0 * t * f[m + 1] + et) / (double)(2 * m + 1);
    } else {
        f[0] = 0.5 * sqrt(PI / t);
        for (int m = 0; m < BOYS_M; m++)
            f[m + 1] = ((double)(2 * m + 1) * f[m] - et) / (2.0 * t);
    }
}

/* ------------------------------------------------------------------ basis */

/* (2 a / pi)^(3/4) */
static double NormS(double a)
{
    double x = 2.0 * a / PI;
    return sqrt(x) * sqrt(sqrt(x));
}

/*
 * Each atom's shell: scaled exponents, primitive normalisation folded into the
 * coefficients, and the contraction renormalised so that the s and the p
 * functions have unit self-overlap.
 */
static void BuildBasis(void)
{
    for (int a = 0; a < natoms; a++) {
        Atom *at = &atoms[a];
        at->nprim = nprim;
        for (int k = 0; k < nprim; k++) {
            double al = base_alpha[k] * at->scale * at->scale;
            at->alpha[k] = al;
            at->cs[k] = base_cs[k] * NormS(al);
            at->cp[k] = base_cp[k] * NormS(al) * 2.0 * sqrt(al);
        }
        double ss = 0.0, pp = 0.0;
        for (int k = 0; k < nprim; k++)
            for (int l = 0; l < nprim; l++) {
                double p = at->alpha[k] + at->alpha[l];
                double ov = (PI / p) * sqrt(PI / p);
                ss += at->cs[k] * at->cs[l] * ov;
                pp += at->cp[k] * at->cp[l] * ov / (2.0 * p);
            }
        if (!(ss > 1.0e-12 && pp > 1.0e-12))
            Fail("a contraction has no norm: check the coefficients");
        double fs = 1.0 / sqrt(ss), fp = 1.0 / sqrt(pp);
        for (int k = 0; k < nprim; k++) {
            at->cs[k] *= fs;
            at->cp[k] *= fp;
        }
    }
}

/*
 * A model closed-shell density, D = 2 C C^T over the occupied orbitals, with
 * orbital coefficients from a fixed-seed generator: the integral code only
 * needs some symmetric, positive semi-definite D of the right size.
 */
static void BuildDensity(void)
{
    double csum = 0.0;
    for (int a = 0; a < natoms; a++)
        csum += atoms[a].charge;
    nocc = (int)(csum / 2.0);
    if (nocc > nbf)
        nocc = nbf;
    double *c = calloc((size_t)nbf * (size_t)(nocc > 0 ? nocc : 1), sizeof(double));
    dens = calloc((size_t)nbf * nbf, sizeof(double));
    if (!c || !dens)
        Fail("out of memory");
    uint32_t seed = 20240611u;
    for (int o = 0; o < nocc; o++) {
        double norm = 0.0;
        for (int mu = 0; mu < nbf; mu++) {
            seed = seed * 1664525u + 1013904223u;
            double x = (double)(seed >> 8) / 16777216.0 - 0.5;
            c[mu * nocc + o] = x;
            norm += x * x;
        }
        double f = 1.0 / sqrt(norm);
        for (int mu = 0; mu < nbf; mu++)
            c[mu * nocc + o] *= f;
    }
    for (int mu = 0; mu < nbf; mu++)
        for (int nu = 0; nu < nbf; nu++) {
            double s = 0.0;
            for (int o = 0; o < nocc; o++)
                s += c[mu * nocc + o] * c[nu * nocc + o];
            dens[mu * nbf + nu] = 2.0 * s;
        }
    free(c);
}

/* ------------------------------------------------------------- integrals */

static long long shell_quartets, prim_quartets, prim_screened;
static double e_coulomb, e_exchange;
static double grad[MAXATOMS][3];

/* Per-pair primitive data of a bra or a ket. */
typedef struct {
    int n;
    double zeta[MAXPRIM * MAXPRIM], p[MAXPRIM * MAXPRIM][3], kab[MAXPRIM * MAXPRIM];
    double alpha[MAXPRIM * MAXPRIM];
    double cab[MAXPRIM * MAXPRIM][NFUNC * NFUNC];       /* coefficient products */
} PairData;

static void BuildPair(int ia, int ib, PairData *pd)
{
    const Atom *a = &atoms[ia], *b = &atoms[ib];
    double r2 = 0.0;
    for (int i = 0; i < 3; i++) {
        double d = a->pos[i] - b->pos[i];
        r2 += d * d;
    }
    pd->n = 0;
    for (int k = 0; k < a->nprim; k++)
        for (int l = 0; l < b->nprim; l++) {
            int n = pd->n++;
            double al = a->alpha[k], be = b->alpha[l], z = al + be;
            pd->zeta[n] = z;
            pd->alpha[n] = al;
            for (int i = 0; i < 3; i++)
                pd->p[n][i] = (al * a->pos[i] + be * b->pos[i]) / z;
            pd->kab[n] = portable_exp(-al * be / z * r2);
            double ca[NFUNC] = {a->cs[k], a->cp[k], a->cp[k], a->cp[k]};
            double cb[NFUNC] = {b->cs[l], b->cp[l], b->cp[l], b->cp[l]};
            for (int f = 0; f < NFUNC; f++)
                for (int g = 0; g < NFUNC; g++)
                    pd->cab[n][f * NFUNC + g] = ca[f] * cb[g];
        }
}

/*
 * One shell quartet (ia ib | ic id) with permutational weight deg: the weights
 * of the Coulomb and exchange energies for its 256 function quadruples, then
 * every primitive quartet.
 */
static void ShellQuartet(int ia, int ib, int ic, int id, double deg, const PairData *bra,
                         const PairData *ket)
{
    double gj[NQUAD], gk[NQUAD], wj[NQUAD], wk[NQUAD], wt[NQUAD];
    const double *A = atoms[ia].pos, *B = atoms[ib].pos, *C = atoms[ic].pos, *D = atoms[id].pos;

    for (int a = 0; a < NFUNC; a++)
        for (int b = 0; b < NFUNC; b++)
            for (int c = 0; c < NFUNC; c++)
                for (int d = 0; d < NFUNC; d++) {
                    int mu = ia * NFUNC + a, nu = ib * NFUNC + b;
                    int la = ic * NFUNC + c, si = id * NFUNC + d;
                    int idx = ((a * NFUNC + b) * NFUNC + c) * NFUNC + d;
                    gj[idx] = 0.5 * deg * dens[mu * nbf + nu] * dens[la * nbf + si];
                    gk[idx] = -0.125 * deg *
                              (dens[mu * nbf + la] * dens[nu * nbf + si] +
                               dens[mu * nbf + si] * dens[nu * nbf + la]);
                }

    QuartetSums acc;
    memset(&acc, 0, sizeof acc);
    PrimQuartet q;
    for (int i = 0; i < 3; i++) {
        q.ab[i] = A[i] - B[i];
        q.cd[i] = C[i] - D[i];
    }
    for (int pb = 0; pb < bra->n; pb++)
        for (int pk = 0; pk < ket->n; pk++) {
            double z = bra->zeta[pb], e = ket->zeta[pk], ze = z + e;
            double pref = 2.0 * PI * PI * sqrt(PI) / (z * e * sqrt(ze)) * bra->kab[pb] *
                          ket->kab[pk];
            prim_quartets++;
            if (pref < SCREEN) {
                prim_screened++;
                continue;
            }
            double rho = z * e / ze, pq2 = 0.0;
            const double *P = bra->p[pb], *Q = ket->p[pk];
            for (int i = 0; i < 3; i++) {
                double wi = (z * P[i] + e * Q[i]) / ze;
                q.pa[i] = P[i] - A[i];
                q.wp[i] = wi - P[i];
                q.qc[i] = Q[i] - C[i];
                q.wq[i] = wi - Q[i];
                pq2 += (P[i] - Q[i]) * (P[i] - Q[i]);
            }
            q.oo2z = 0.5 / z;
            q.oo2e = 0.5 / e;
            q.oo2ze = 0.5 / ze;
            q.roz = rho / z;
            q.roe = rho / e;
            q.twoa = 2.0 * bra->alpha[pb];
            q.twob = 2.0 * (z - bra->alpha[pb]);
            q.twoc = 2.0 * ket->alpha[pk];
            Boys(rho * pq2, q.f);
            for (int m = 0; m <= BOYS_M; m++)
                q.f[m] *= pref;

            const double *cab = bra->cab[pb], *ccd = ket->cab[pk];
            for (int ab = 0; ab < NFUNC * NFUNC; ab++)
                for (int cd = 0; cd < NFUNC * NFUNC; cd++) {
                    int idx = ab * NFUNC * NFUNC + cd;
                    double coef = cab[ab] * ccd[cd];
                    wj[idx] = gj[idx] * coef;
                    wk[idx] = gk[idx] * coef;
                    wt[idx] = wj[idx] + wk[idx];
                }
            EriSpQuartet(&q, wj, wk, wt, &acc);
        }

    e_coulomb += acc.ej;
    e_exchange += acc.ek;
    for (int i = 0; i < 3; i++) {
        grad[ia][i] += acc.ga[i];
        grad[ib][i] += acc.gb[i];
        grad[ic][i] += acc.gc[i];
        grad[id][i] -= acc.ga[i] + acc.gb[i] + acc.gc[i];
    }
    shell_quartets++;
}

static void TwoElectron(void)
{
    int npair = natoms * (natoms + 1) / 2;
    PairData *pairs = calloc((size_t)npair, sizeof(PairData));
    int (*atom_of)[2] = calloc((size_t)npair, sizeof *atom_of);
    if (!pairs || !atom_of)
        Fail("out of memory");
    int n = 0;
    for (int i = 0; i < natoms; i++)
        for (int j = 0; j <= i; j++) {
            BuildPair(i, j, &pairs[n]);
            atom_of[n][0] = i;
            atom_of[n][1] = j;
            n++;
        }
    for (int ij = 0; ij < npair; ij++)
        for (int kl = 0; kl <= ij; kl++) {
            int i = atom_of[ij][0], j = atom_of[ij][1];
            int k = atom_of[kl][0], l = atom_of[kl][1];
            double deg = (i == j ? 1.0 : 2.0) * (k == l ? 1.0 : 2.0) * (ij == kl ? 1.0 : 2.0);
            ShellQuartet(i, j, k, l, deg, &pairs[ij], &pairs[kl]);
        }
    free(pairs);
    free(atom_of);
}

/* A few contracted integrals of the first shell with itself, as a fingerprint. */
static void SampleIntegrals(double out[3])
{
    static const int which[3] = {0, 85, 102};   /* (ss|ss), (xx|xx), (xy|xy) */
    PairData *pd = calloc(1, sizeof(PairData));
    if (!pd)
        Fail("out of memory");
    BuildPair(0, 0, pd);
    const double *A = atoms[0].pos;
    for (int s = 0; s < 3; s++) {
        double wj[NQUAD] = {0}, wk[NQUAD] = {0}, wt[NQUAD] = {0};
        QuartetSums acc;
        memset(&acc, 0, sizeof acc);
        for (int pb = 0; pb < pd->n; pb++)
            for (int pk = 0; pk < pd->n; pk++) {
                PrimQuartet q;
                double z = pd->zeta[pb], e = pd->zeta[pk], ze = z + e;
                double pref = 2.0 * PI * PI * sqrt(PI) / (z * e * sqrt(ze)) * pd->kab[pb] *
                              pd->kab[pk];
                double rho = z * e / ze;
                for (int i = 0; i < 3; i++) {
                    double wi = (z * pd->p[pb][i] + e * pd->p[pk][i]) / ze;
                    q.pa[i] = pd->p[pb][i] - A[i];
                    q.wp[i] = wi - pd->p[pb][i];
                    q.qc[i] = pd->p[pk][i] - A[i];
                    q.wq[i] = wi - pd->p[pk][i];
                    q.ab[i] = 0.0;
                    q.cd[i] = 0.0;
                }
                q.oo2z = 0.5 / z;
                q.oo2e = 0.5 / e;
                q.oo2ze = 0.5 / ze;
                q.roz = rho / z;
                q.roe = rho / e;
                q.twoa = q.twob = q.twoc = 0.0;
                Boys(0.0, q.f);
                for (int m = 0; m <= BOYS_M; m++)
                    q.f[m] *= pref;
                wj[which[s]] = pd->cab[pb][which[s] / 16] * pd->cab[pk][which[s] % 16];
                EriSpQuartet(&q, wj, wk, wt, &acc);
            }
        out[s] = acc.ej;
    }
    free(pd);
}

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;                 /* everything comes from standard input */
    ReadInput();
    nbf = natoms * NFUNC;
    BoysInit();
    BuildBasis();
    BuildDensity();

    printf("fpppp: %d atoms, %d basis functions, %d primitives per shell, %d occupied orbitals\n",
           natoms, nbf, nprim, nocc);
    double sample[3];
    SampleIntegrals(sample);
    printf("(ss|ss) %.10e  (xx|xx) %.10e  (xy|xy) %.10e\n", sample[0], sample[1], sample[2]);

    TwoElectron();

    double e_nuc = 0.0, gnuc[MAXATOMS][3];
    memset(gnuc, 0, sizeof gnuc);
    for (int a = 0; a < natoms; a++)
        for (int b = 0; b < a; b++) {
            double d[3], r2 = 0.0;
            for (int i = 0; i < 3; i++) {
                d[i] = atoms[a].pos[i] - atoms[b].pos[i];
                r2 += d[i] * d[i];
            }
            double r = sqrt(r2), zz = atoms[a].charge * atoms[b].charge;
            e_nuc += zz / r;
            for (int i = 0; i < 3; i++) {
                double g = -zz * d[i] / (r2 * r);
                gnuc[a][i] += g;
                gnuc[b][i] -= g;
            }
        }

    printf("shell quartets %lld, primitive quartets %lld, screened %lld\n", shell_quartets,
           prim_quartets, prim_screened);
    printf("coulomb energy       %.10e\n", e_coulomb);
    printf("exchange energy      %.10e\n", e_exchange);
    printf("two-electron energy  %.10e\n", e_coulomb + e_exchange);
    printf("nuclear repulsion    %.10e\n", e_nuc);
    printf("two-electron gradient\n");
    double sum[3] = {0.0, 0.0, 0.0}, norm = 0.0;
    for (int a = 0; a < natoms; a++) {
        printf("  atom %2d  %17.10e %17.10e %17.10e\n", a + 1, grad[a][0], grad[a][1], grad[a][2]);
        for (int i = 0; i < 3; i++) {
            sum[i] += grad[a][i];
            double t = grad[a][i] + gnuc[a][i];
            norm += t * t;
        }
    }
    printf("gradient sum         %.3e %.3e %.3e\n", sum[0], sum[1], sum[2]);
    printf("norm of two-electron plus nuclear gradient %.10e\n", sqrt(norm));
    free(dens);
    return 0;
}
