#include "portable_math.h"

#include <stdint.h>

/*
 * e^x by range reduction to |r| <= ln(2)/2 and a degree-13 Taylor polynomial;
 * the power of two is put straight into the exponent bits.
 */
double portable_exp(double x)
{
    static const double LN2_HI = 6.93147180369123816490e-01;
    static const double LN2_LO = 1.90821492927058770002e-10;
    static const double INV_LN2 = 1.44269504088896338700e+00;
    if (x < -708.0)
        return 0.0;
    if (x > 709.0)
        x = 709.0;
    double t = x * INV_LN2;
    int n = (int)(t < 0.0 ? t - 0.5 : t + 0.5);
    double r = (x - (double)n * LN2_HI) - (double)n * LN2_LO;
    double p = 1.0;
    for (int k = 13; k >= 1; k--)
        p = 1.0 + p * r / (double)k;
    union {
        double d;
        uint64_t bits;
    } scale;
    scale.bits = (uint64_t)(n + 1023) << 52;
    return p * scale.d;
}
