/*
 * tomcatv: elliptic mesh generation around a symmetric airfoil.
 *
 * An O-type mesh wraps a NACA four-digit thickness profile: index i runs around the body
 * (periodic), index j runs from the body surface (j = 0) out to a circular far boundary
 * (j = N-1).  Both boundaries stay fixed.  The interior points are moved until they satisfy
 * Thompson's grid equations without control functions,
 *
 *     alpha x_ii - 2 beta x_ij + gamma x_jj = 0      (and the same for y)
 *     alpha = x_j^2 + y_j^2,  beta = x_i x_j + y_i y_j,  gamma = x_i^2 + y_i^2,
 *
 * by line relaxation: every iteration computes the coefficients (AA, DD) and the residuals
 * (RX, RY) at every interior point, solves one tridiagonal system per radial line for the
 * corrections, and moves the points.  The loops run over whole rows of i at a time (the
 * tridiagonal solves of all lines advance together), so that every inner loop is a long,
 * independent, unit-stride vector loop.
 *
 * Parameters come from standard input, one number at the start of each line (the rest of a
 * line is a comment, lines starting with '#' are skipped), in this order:
 *     N          mesh points around the body and outwards (an N x N mesh)
 *     itmax      iteration limit
 *     tol        stop when the largest residual is below this
 *     omega      relaxation factor for the corrections (0 < omega <= 1: the lines are
 *                relaxed together, Jacobi fashion, which more than 1 would make unstable)
 *     thick      airfoil thickness as a fraction of the chord
 *     rfar       radius of the far boundary in chords
 *     stretch    first radial spacing relative to a uniform one (0 < stretch <= 1)
 *     every      print the residuals every this many iterations
 * Words on the command line are ignored.
 *
 * Only + - * / and sqrt are used on floating values, so the output is the same bit for bit
 * on every IEEE machine; the circle functions needed to place the mesh are written out here.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "numbers.h"

#define NPARAM 8
#define NMIN 8
#define NMAX 1025

static const double PI = 3.14159265358979323846;

/* Mesh of N rows (j) of W = N + 2 columns: columns 1..N are the points around the body,
 * columns 0 and N+1 repeat columns N and 1 so that the stencils need no wrap-around. */
static int N, W;
static double *X, *Y, *AA, *DD, *RX, *RY;

/* sin and cos of |r| <= pi/4 by their Taylor series in nested form; the terms dropped are
 * below 1e-17 there. */
static double sin_small(double r)
{
    double r2 = r * r;
    double s = 1.0;
    for (int k = 18; k >= 2; k -= 2)
        s = 1.0 - r2 / (double)(k * (k + 1)) * s;
    return r * s;
}

static double cos_small(double r)
{
    double r2 = r * r;
    double c = 1.0;
    for (int k = 18; k >= 2; k -= 2)
        c = 1.0 - r2 / (double)(k * (k - 1)) * c;
    return c;
}

/* sin and cos of an angle in [0, 2 pi], reduced to a quarter turn around a multiple of
 * pi / 2. */
static void sincos_angle(double t, double *s, double *c)
{
    int q = (int)(t / (0.5 * PI) + 0.5);
    double r = t - (double)q * (0.5 * PI);
    double sr = sin_small(r), cr = cos_small(r);
    switch (q & 3) {
    case 0: *s = sr;  *c = cr;  break;
    case 1: *s = cr;  *c = -sr; break;
    case 2: *s = -sr; *c = -cr; break;
    default: *s = -cr; *c = sr; break;
    }
}

/* Half thickness of the NACA 00xx section at chord position xc in [0, 1] (the variant
 * closed at the trailing edge). */
static double naca_half_thickness(double thick, double xc)
{
    if (xc <= 0.0)
        return 0.0;
    double p = ((((-0.1036 * xc + 0.2843) * xc - 0.3516) * xc - 0.1260) * xc);
    return 5.0 * thick * (0.2969 * sqrt(xc) + p);
}

static double *column_array(void)
{
    double *a = calloc((size_t)N * (size_t)W, sizeof(double));
    if (!a) {
        fprintf(stderr, "tomcatv: not enough memory for a %d x %d mesh\n", N, N);
        exit(1);
    }
    return a;
}

/* Copies the first and last columns of points into the ghost columns. */
static void wrap_columns(double *a)
{
    for (int j = 0; j < N; j++) {
        a[j * W] = a[j * W + N];
        a[j * W + N + 1] = a[j * W + 1];
    }
}

/* The body (row 0) with points clustered at both edges by cosine spacing, the far circle
 * (row N-1) at the same angles, and the rows between on straight lines from one to the
 * other, closer together near the body. */
static void initial_mesh(double thick, double rfar, double stretch)
{
    for (int i = 1; i <= N; i++) {
        double t = 2.0 * PI * (double)(i - 1) / (double)N;
        double s, c;
        sincos_angle(t, &s, &c);
        double xc = 0.5 * (1.0 + c);
        double yb = naca_half_thickness(thick, xc);
        if (s < 0.0)
            yb = -yb;
        double xo = 0.5 + rfar * c, yo = rfar * s;
        for (int j = 0; j < N; j++) {
            double eta = (double)j / (double)(N - 1);
            double f = eta * (stretch + (1.0 - stretch) * eta);
            X[j * W + i] = xc + f * (xo - xc);
            Y[j * W + i] = yb + f * (yo - yb);
        }
    }
    wrap_columns(X);
    wrap_columns(Y);
}

/* Coefficients and residuals of every interior point; returns the largest |RX| and |RY|. */
static void residuals(double *rxm, double *rym)
{
    double mx = 0.0, my = 0.0;
    for (int j = 1; j < N - 1; j++) {
        const double *x0 = X + j * W, *xm = x0 - W, *xp = x0 + W;
        const double *y0 = Y + j * W, *ym = y0 - W, *yp = y0 + W;
        double *aa = AA + j * W, *dd = DD + j * W, *rx = RX + j * W, *ry = RY + j * W;
        for (int i = 1; i <= N; i++) {
            double xx = x0[i + 1] - x0[i - 1];
            double yx = y0[i + 1] - y0[i - 1];
            double xy = xp[i] - xm[i];
            double yy = yp[i] - ym[i];
            double a = 0.250 * (xy * xy + yy * yy);
            double b = 0.250 * (xx * xx + yx * yx);
            double c = 0.125 * (xx * xy + yx * yy);
            aa[i] = -b;
            dd[i] = b + b + a + a;
            double pxx = x0[i + 1] - 2.0 * x0[i] + x0[i - 1];
            double qxx = y0[i + 1] - 2.0 * y0[i] + y0[i - 1];
            double pyy = xp[i] - 2.0 * x0[i] + xm[i];
            double qyy = yp[i] - 2.0 * y0[i] + ym[i];
            double pxy = xp[i + 1] - xp[i - 1] - xm[i + 1] + xm[i - 1];
            double qxy = yp[i + 1] - yp[i - 1] - ym[i + 1] + ym[i - 1];
            rx[i] = a * pxx + b * pyy - c * pxy;
            ry[i] = a * qxx + b * qyy - c * qxy;
            double fx = fabs(rx[i]), fy = fabs(ry[i]);
            if (!(fx <= mx))
                mx = fx;
            if (!(fy <= my))
                my = fy;
        }
    }
    *rxm = mx;
    *rym = my;
}

/* Solves, for every radial line i at once, the tridiagonal system
 *     AA(j) d(j-1) + DD(j) d(j) + AA(j) d(j+1) = R(j),   j = 1 .. N-2,  d(0) = d(N-1) = 0
 * for RX and RY together (they share the matrix); the corrections replace the residuals. */
static void solve_lines(void)
{
    for (int j = 2; j < N - 1; j++) {
        double *aa = AA + j * W, *dd = DD + j * W, *rx = RX + j * W, *ry = RY + j * W;
        const double *aap = aa - W, *ddp = dd - W, *rxp = rx - W, *ryp = ry - W;
        for (int i = 1; i <= N; i++) {
            double m = aa[i] / ddp[i];
            dd[i] = dd[i] - m * aap[i];
            rx[i] = rx[i] - m * rxp[i];
            ry[i] = ry[i] - m * ryp[i];
        }
    }
    {
        int j = N - 2;
        double *dd = DD + j * W, *rx = RX + j * W, *ry = RY + j * W;
        for (int i = 1; i <= N; i++) {
            double r = 1.0 / dd[i];
            rx[i] = rx[i] * r;
            ry[i] = ry[i] * r;
        }
    }
    for (int j = N - 3; j >= 1; j--) {
        double *aa = AA + j * W, *dd = DD + j * W, *rx = RX + j * W, *ry = RY + j * W;
        const double *rxn = rx + W, *ryn = ry + W;
        for (int i = 1; i <= N; i++) {
            double r = 1.0 / dd[i];
            rx[i] = (rx[i] - aa[i] * rxn[i]) * r;
            ry[i] = (ry[i] - aa[i] * ryn[i]) * r;
        }
    }
}

static void move_points(double omega)
{
    for (int j = 1; j < N - 1; j++) {
        double *x = X + j * W, *y = Y + j * W;
        const double *rx = RX + j * W, *ry = RY + j * W;
        for (int i = 1; i <= N; i++) {
            x[i] = x[i] + omega * rx[i];
            y[i] = y[i] + omega * ry[i];
        }
    }
    wrap_columns(X);
    wrap_columns(Y);
}

static int is_whole(double v)
{
    return v >= 1.0 && v <= 1e9 && v == (double)(long)v;
}

int main(void)
{
    static const char *const names[NPARAM] = {
        "mesh size N", "iteration limit", "tolerance", "relaxation factor",
        "airfoil thickness", "far boundary radius", "first spacing ratio", "report interval"
    };
    double p[NPARAM];
    int line_no = 0;
    for (int k = 0; k < NPARAM; k++) {
        if (!read_number(&p[k], &line_no)) {
            if (feof(stdin))
                fprintf(stderr, "tomcatv: standard input ends before the %s "
                        "(expects tomcatv.ss < tomcatv.in)\n", names[k]);
            else
                fprintf(stderr, "tomcatv: line %d: the %s is not a number\n", line_no, names[k]);
            return 1;
        }
    }
    if (!is_whole(p[0]) || p[0] < NMIN || p[0] > NMAX) {
        fprintf(stderr, "tomcatv: the mesh size must be a whole number from %d to %d\n",
                NMIN, NMAX);
        return 1;
    }
    if (!is_whole(p[1]) || !is_whole(p[7])) {
        fprintf(stderr, "tomcatv: the iteration limit and the report interval must be "
                "positive whole numbers\n");
        return 1;
    }
    double tol = p[2], omega = p[3], thick = p[4], rfar = p[5], stretch = p[6];
    if (!(tol >= 0.0) || !(omega > 0.0 && omega <= 1.0) || !(thick > 0.0 && thick <= 0.5) ||
        !(rfar >= 2.0 && rfar <= 1000.0) || !(stretch > 0.0 && stretch <= 1.0)) {
        fprintf(stderr, "tomcatv: parameter out of range (need tolerance >= 0, "
                "0 < relaxation <= 1, 0 < thickness <= 0.5, 2 <= radius <= 1000, "
                "0 < spacing ratio <= 1)\n");
        return 1;
    }
    N = (int)p[0];
    W = N + 2;
    long itmax = (long)p[1], every = (long)p[7];

    X = column_array();
    Y = column_array();
    AA = column_array();
    DD = column_array();
    RX = column_array();
    RY = column_array();
    initial_mesh(thick, rfar, stretch);

    printf("tomcatv: %d x %d mesh around a %.4f thick airfoil, far boundary %.2f chords\n",
           N, N, thick, rfar);
    printf("iteration limit %ld, tolerance %.3e, relaxation %.3f\n", itmax, tol, omega);
    printf(" iter      max |RX|          max |RY|\n");

    long it;
    double rxm = 0.0, rym = 0.0;
    int converged = 0, diverged = 0;
    for (it = 1; it <= itmax; it++) {
        residuals(&rxm, &rym);
        if (!(rxm < 1e30 && rym < 1e30)) {
            diverged = 1;
            break;
        }
        if (rxm < tol && rym < tol) {
            converged = 1;
            break;
        }
        solve_lines();
        move_points(omega);
        if (it % every == 0 || it == 1)
            printf("%5ld  %.10e  %.10e\n", it, rxm, rym);
    }
    if (diverged)
        printf("diverged at iteration %ld: max |RX| %.10e, max |RY| %.10e\n", it, rxm, rym);
    else if (converged)
        printf("converged at iteration %ld: max |RX| %.10e, max |RY| %.10e\n", it, rxm, rym);
    else
        printf("iteration limit reached: max |RX| %.10e, max |RY| %.10e\n", rxm, rym);

    /* The state: sums over the moved points, and the smallest and largest cell areas (all
     * positive while the mesh has not folded over). */
    double sx = 0.0, say = 0.0, sxx = 0.0, amin = 0.0, amax = 0.0;
    for (int j = 1; j < N - 1; j++)
        for (int i = 1; i <= N; i++) {
            double x = X[j * W + i], y = Y[j * W + i];
            sx += x;
            say += fabs(y);
            sxx += x * x + y * y;
        }
    for (int j = 0; j < N - 1; j++)
        for (int i = 1; i <= N; i++) {
            const double *x = X + j * W, *y = Y + j * W;
            double ax = x[i + 1 + W] - x[i], ay = y[i + 1 + W] - y[i];
            double bx = x[i + W] - x[i + 1], by = y[i + W] - y[i + 1];
            double area = 0.5 * (ay * bx - ax * by);
            if ((j == 0 && i == 1) || area < amin)
                amin = area;
            if ((j == 0 && i == 1) || area > amax)
                amax = area;
        }
    printf("checksum x %.10e  |y| %.10e  r2 %.10e\n", sx, say, sxx);
    printf("cell area min %.10e  max %.10e\n", amin, amax);

    free(X);
    free(Y);
    free(AA);
    free(DD);
    free(RX);
    free(RY);
    return 0;
}
