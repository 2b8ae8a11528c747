/*
 * eri_sp.h: the interface of the straight-line integral code (eri_sp.c,
 * written by gen_eri.py).
 *
 * Functions of an sp shell are numbered s = 0, px = 1, py = 2, pz = 3; the
 * weights of a shell quartet (ab|cd) are indexed ((a * 4 + b) * 4 + c) * 4 + d.
 */
#ifndef ERI_SP_H
#define ERI_SP_H

/* Everything the recurrences need of one primitive quartet. */
typedef struct {
    double pa[3], wp[3];        /* P - A, W - P */
    double qc[3], wq[3];        /* Q - C, W - Q */
    double ab[3], cd[3];        /* A - B, C - D */
    double oo2z, oo2e, oo2ze;   /* 1/(2 zeta), 1/(2 eta), 1/(2 (zeta + eta)) */
    double roz, roe;            /* rho/zeta, rho/eta */
    double twoa, twob, twoc;    /* twice the exponents on A, B, C */
    double f[6];                /* the prefactor times the Boys function F_m(T), m = 0..5 */
} PrimQuartet;

/* The weighted sums that one call adds to. */
typedef struct {
    double ej, ek;              /* sum of wj * (ab|cd), of wk * (ab|cd) */
    double ga[3], gb[3], gc[3]; /* sum of wt * d(ab|cd)/dA_i, /dB_i, /dC_i */
} QuartetSums;

void EriSpQuartet(const PrimQuartet *q, const double *wj, const double *wk, const double *wt,
                  QuartetSums *acc);

#endif
