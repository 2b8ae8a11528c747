/*
 * ijpeg: baseline JPEG compression of a PPM picture, decompression of the result and a
 * comparison with the original.
 *
 *     ijpeg -image_file F.ppm [-compression.quality Q] [-compression.optimize_coding 0|1]
 *           [-compression.smoothing_factor S] [-difference.image 0|1]
 *           [-difference.x_stride N] [-difference.y_stride N] [-verbose 0|1] [-GO.findoptcomp]
 *
 * The encoder converts RGB to YCbCr, optionally smooths the planes (each sample moves towards
 * its eight neighbours by S/1024 of the way per neighbour), halves the chroma planes both
 * ways, takes an integer 8x8 DCT, quantises with the standard tables scaled by the quality,
 * and writes a complete baseline JPEG stream into memory: markers, tables, and the scan, whose
 * run-length symbols are Huffman coded with the standard tables or, with optimize_coding, with
 * tables built from the scan's own symbol counts. The decoder reads that stream back marker
 * by marker, Huffman-decodes, dequantises, takes the inverse DCT, upsamples the chroma with a
 * triangle filter and converts to RGB; the result is compared with the original picture.
 *
 * -difference.image 1 summarises the difference picture sampled on the stride grid, and
 * -GO.findoptcomp searches the quality scale for the best trade-off between size and error.
 * Words that are not options are ignored; an unknown option is an error.
 *
 * Everything the output depends on is integer arithmetic, but for the cosine table (made once
 * with a series of our own and rounded to integers) and the PSNR (a logarithm of our own);
 * both use only + - * / and sqrt, which round the same way on every machine.
 */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <math.h>

#include "crc32.h"

#define DCT_BITS 13    /* fraction bits of the cosine table */
#define ROW_KEEP 2     /* extra fraction bits kept between the two passes of a DCT */
#define MAX_SIDE 16384 /* largest picture side accepted */
#define LAMBDA 24      /* -GO.findoptcomp: squared error worth one bit of output */

static void die(const char* fmt, const char* what) {
    fprintf(stderr, "ijpeg: ");
    fprintf(stderr, fmt, what);
    fprintf(stderr, "\n");
    exit(1);
}

static void* xmalloc(size_t n) {
    void* p = malloc(n == 0 ? 1 : n);
    if (p == NULL)
        die("%s", "out of memory");
    return p;
}

static void* xcalloc(size_t n, size_t size) {
    void* p = calloc(n == 0 ? 1 : n, size);
    if (p == NULL)
        die("%s", "out of memory");
    return p;
}

/* ---------------------------------------------------------------- tables of the format */

/* Position in the block of the k-th coefficient in zig-zag order. */
static const uint8_t zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/* The example quantisation tables of the JPEG standard, in natural order: luminance, then
 * chrominance. They are tuned for a quality of 50. */
static const uint8_t base_quant[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};

/* A Huffman table as the stream carries it: how many codes of each length 1..16 (bits[0] is
 * unused), then the symbols in order of their codes. */
typedef struct {
    uint8_t bits[17];
    uint8_t vals[256];
} HuffTable;

/* The example Huffman tables of the JPEG standard: DC luminance, DC chrominance, AC
 * luminance, AC chrominance. */
static const HuffTable standard_huff[4] = {
    {{0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {{0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {{0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
     {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
      0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
      0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
      0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
      0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
      0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
      0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
      0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
      0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
      0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
      0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
    {{0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
     {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
      0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
      0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
      0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
      0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
      0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
      0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
      0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
      0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
      0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
      0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}}};

/* The layout both ends use: luminance sampled 2x2 per MCU, each chroma plane once. */
#define NCOMP 3
static const int comp_h[NCOMP] = {2, 1, 1}, comp_v[NCOMP] = {2, 1, 1};
static const int comp_table[NCOMP] = {0, 1, 1}; /* quantisation and Huffman table */

static int huff_total(const HuffTable* h) {
    int n = 0;
    for (int l = 1; l <= 16; l++)
        n += h->bits[l];
    return n;
}

/* ---------------------------------------------------------------- arithmetic of our own */

static const double PI = 3.14159265358979323846;
static const double LN2 = 0.69314718055994530942;
static const double LN10 = 2.30258509299404568402;

/* cos(x) for 0 <= x <= pi/2 by its Taylor series; 14 terms reach double precision there. */
static double cos_series(double x) {
    double term = 1.0, sum = 1.0, x2 = x * x;
    for (int n = 1; n <= 14; n++) {
        term = -term * x2 / (double)((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

/* cos(k pi / 16) for any k >= 0, folded into the first quadrant. */
static double cos_sixteenth(int k) {
    k %= 32;
    if (k > 16)
        k = 32 - k;
    if (k > 8)
        return -cos_series((double)(16 - k) * PI / 16.0);
    return cos_series((double)k * PI / 16.0);
}

/* Natural logarithm: halve or double to a mantissa m in [1, 2) (exact steps), then
 * ln m = 2 atanh((m - 1) / (m + 1)), whose series converges fast for m < 2. */
static double log_own(double x) {
    int k = 0;
    while (x >= 2.0) {
        x /= 2.0;
        k++;
    }
    while (x < 1.0) {
        x *= 2.0;
        k--;
    }
    double z = (x - 1.0) / (x + 1.0), z2 = z * z, power = z, sum = 0.0;
    for (int n = 0; n < 24; n++) {
        sum += power / (double)(2 * n + 1);
        power *= z2;
    }
    return (double)k * LN2 + 2.0 * sum;
}

/* ---------------------------------------------------------------- the DCT */

/* dct_matrix[u][x] = c(u)/2 cos((2x+1) u pi / 16) in DCT_BITS fixed point, c(0) = 1/sqrt 2:
 * the orthonormal 8-point DCT, so that the forward transform is M f M' and the inverse M' F M.
 * Row u is even or odd about the middle as u is, which both transforms use to halve their
 * multiplications. */
static int32_t dct_matrix[8][8];

static void dct_init(void) {
    double c0 = sqrt(0.125);
    for (int u = 0; u < 8; u++)
        for (int x = 0; x < 8; x++) {
            double v = (u == 0 ? c0 : 0.5) * cos_sixteenth((2 * x + 1) * u);
            double scaled = v * (double)(1 << DCT_BITS);
            dct_matrix[u][x] = scaled >= 0 ? (int32_t)(scaled + 0.5) : -(int32_t)(-scaled + 0.5);
        }
}

/* One 8-point transform of in[0], in[stride], ... into out[0], out[ostride], ...; the sums
 * carry DCT_BITS fraction bits and are rounded down by `shift`. */
static void fdct_8(const int32_t* in, int stride, int32_t* out, int ostride, int shift) {
    int32_t even[4], odd[4];
    int32_t round = (int32_t)1 << (shift - 1);
    for (int k = 0; k < 4; k++) {
        even[k] = in[k * stride] + in[(7 - k) * stride];
        odd[k] = in[k * stride] - in[(7 - k) * stride];
    }
    for (int u = 0; u < 8; u++) {
        const int32_t* m = dct_matrix[u];
        const int32_t* half = (u & 1) ? odd : even;
        int32_t sum = m[0] * half[0] + m[1] * half[1] + m[2] * half[2] + m[3] * half[3];
        out[u * ostride] = (sum + round) >> shift;
    }
}

/* Forward 2-D DCT of level-shifted samples (-128..127) into coefficients in natural order. */
static void fdct_block(const int32_t* samples, int32_t* coef) {
    int32_t tmp[64];
    for (int y = 0; y < 8; y++)
        fdct_8(samples + 8 * y, 1, tmp + 8 * y, 1, DCT_BITS - ROW_KEEP);
    for (int x = 0; x < 8; x++)
        fdct_8(tmp + x, 8, coef + x, 8, DCT_BITS + ROW_KEEP);
}

static void idct_8(const int32_t* in, int stride, int32_t* out, int ostride, int shift) {
    int32_t round = (int32_t)1 << (shift - 1);
    for (int x = 0; x < 4; x++) {
        int32_t even = 0, odd = 0;
        for (int u = 0; u < 8; u += 2)
            even += dct_matrix[u][x] * in[u * stride];
        for (int u = 1; u < 8; u += 2)
            odd += dct_matrix[u][x] * in[u * stride];
        out[x * ostride] = (even + odd + round) >> shift;
        out[(7 - x) * ostride] = (even - odd + round) >> shift;
    }
}

/* Inverse 2-D DCT of dequantised coefficients (natural order) to samples 0..255. A column
 * with no AC energy, most of them after quantisation, is a constant and takes no products. */
static void idct_block(const int32_t* coef, uint8_t* out, int out_stride) {
    int32_t tmp[64], row[8];
    for (int x = 0; x < 8; x++) {
        const int32_t* c = coef + x;
        if ((c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56]) == 0) {
            int32_t dc = dct_matrix[0][0] * c[0];
            int32_t v = (dc + ((int32_t)1 << (DCT_BITS - ROW_KEEP - 1))) >> (DCT_BITS - ROW_KEEP);
            for (int y = 0; y < 8; y++)
                tmp[8 * y + x] = v;
        } else {
            idct_8(c, 8, tmp + x, 8, DCT_BITS - ROW_KEEP);
        }
    }
    for (int y = 0; y < 8; y++) {
        idct_8(tmp + 8 * y, 1, row, 1, DCT_BITS + ROW_KEEP);
        for (int x = 0; x < 8; x++) {
            int32_t v = row[x] + 128;
            out[y * out_stride + x] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

/* ---------------------------------------------------------------- pictures */

typedef struct {
    int width, height;
    uint8_t* rgb;
} Image;

/* A sample plane, padded with copies of its last row and column to whole MCUs. */
typedef struct {
    int width, height;
    uint8_t* p;
} Plane;

static Plane plane_new(int width, int height) {
    Plane pl = {width, height, xmalloc((size_t)width * (size_t)height)};
    return pl;
}

static int ppm_skip_space(FILE* f) {
    int c = getc(f);
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c != EOF)
                c = getc(f);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            c = getc(f);
        } else {
            return c;
        }
    }
}

static int ppm_number(FILE* f, const char* path) {
    int c = ppm_skip_space(f);
    long n = 0;
    if (c < '0' || c > '9')
        die("%s: bad PPM header", path);
    while (c >= '0' && c <= '9') {
        n = n * 10 + (c - '0');
        if (n > 1000000)
            die("%s: PPM header number too large", path);
        c = getc(f);
    }
    /* One whitespace character ends the number; after maxval it is the last header byte. */
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
        die("%s: bad PPM header", path);
    return (int)n;
}

static Image read_ppm(const char* path) {
    Image im;
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        die("cannot open image file %s", path);
    if (getc(f) != 'P' || getc(f) != '6')
        die("%s is not a binary PPM (P6) picture", path);
    im.width = ppm_number(f, path);
    im.height = ppm_number(f, path);
    int maxval = ppm_number(f, path);
    if (im.width < 1 || im.height < 1 || im.width > MAX_SIDE || im.height > MAX_SIDE)
        die("%s: picture size out of range", path);
    if (maxval != 255)
        die("%s: only 8-bit PPM (maxval 255) is supported", path);
    size_t n = (size_t)im.width * (size_t)im.height * 3;
    im.rgb = xmalloc(n);
    if (fread(im.rgb, 1, n, f) != n)
        die("%s: picture data is truncated", path);
    fclose(f);
    return im;
}

/* ---------------------------------------------------------------- encoder: sample planes */

/* RGB to YCbCr with 16 fraction bits (JFIF's equations); chroma is centred on 128. */
static void rgb_to_ycc(const Image* im, Plane* ycc) {
    for (int y = 0; y < ycc[0].height; y++) {
        const uint8_t* src =
            im->rgb + (size_t)(y < im->height ? y : im->height - 1) * 3 * (size_t)im->width;
        for (int x = 0; x < ycc[0].width; x++) {
            const uint8_t* px = src + 3 * (x < im->width ? x : im->width - 1);
            int32_t r = px[0], g = px[1], b = px[2];
            size_t i = (size_t)y * (size_t)ycc[0].width + (size_t)x;
            ycc[0].p[i] = (uint8_t)((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
            ycc[1].p[i] =
                (uint8_t)((-11059 * r - 21709 * g + 32768 * b + (128 << 16) + 32767) >> 16);
            ycc[2].p[i] = (uint8_t)((32768 * r - 27439 * g - 5329 * b + (128 << 16) + 32767) >> 16);
        }
    }
}

/* Each sample keeps (1024 - 8 s)/1024 of itself and takes s/1024 of each of its eight
 * neighbours; the border repeats the edge samples. Smoothing takes the grain out of noisy
 * pictures before it costs bits. `scratch` holds the plane with a one-sample border, so that
 * the inner loop needs no edge tests. */
static void smooth(Plane* pl, int s, uint8_t* scratch) {
    int w = pl->width, h = pl->height, sw = w + 2;
    int32_t centre = 1024 - 8 * s;
    for (int y = 0; y < h; y++) {
        uint8_t* row = scratch + (size_t)(y + 1) * (size_t)sw;
        memcpy(row + 1, pl->p + (size_t)y * (size_t)w, (size_t)w);
        row[0] = row[1];
        row[w + 1] = row[w];
    }
    memcpy(scratch, scratch + sw, (size_t)sw);
    memcpy(scratch + (size_t)(h + 1) * (size_t)sw, scratch + (size_t)h * (size_t)sw, (size_t)sw);
    for (int y = 0; y < h; y++) {
        const uint8_t* up = scratch + (size_t)y * (size_t)sw + 1;
        const uint8_t* mid = up + sw;
        const uint8_t* down = mid + sw;
        uint8_t* out = pl->p + (size_t)y * (size_t)w;
        for (int x = 0; x < w; x++) {
            int32_t ring = up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] + down[x - 1] +
                           down[x] + down[x + 1];
            out[x] = (uint8_t)((centre * mid[x] + s * ring + 512) >> 10);
        }
    }
}

/* 2x2 averages; the rounding bias alternates 1, 2 along the row so that it does not drift
 * the colour up or down across the picture. */
static void downsample(const Plane* full, Plane* half) {
    for (int y = 0; y < half->height; y++) {
        const uint8_t* r0 = full->p + (size_t)(2 * y) * (size_t)full->width;
        const uint8_t* r1 = r0 + full->width;
        for (int x = 0; x < half->width; x++) {
            int sum = r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1];
            half->p[(size_t)y * (size_t)half->width + (size_t)x] =
                (uint8_t)((sum + 1 + (x & 1)) >> 2);
        }
    }
}

/* ---------------------------------------------------------------- encoder: coefficients */

typedef struct {
    int quality;
    int optimize;
    int smoothing;
} Settings;

typedef struct {
    int width, height; /* of the picture */
    int mcus_x, mcus_y;
    int blocks_x[NCOMP], blocks_y[NCOMP];
    int16_t* coef[NCOMP];  /* quantised, zig-zag order, 64 a block, blocks in raster order */
    uint16_t quant[2][64]; /* natural order */
} Coefficients;

/* The standard tables scaled by the quality: 50 leaves them as they are, 100 makes them all
 * ones, 1 makes them 50 times coarser; baseline streams hold 8-bit entries. */
static void scale_quant(int quality, uint16_t quant[2][64]) {
    int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 64; i++) {
            int q = (base_quant[t][i] * scale + 50) / 100;
            quant[t][i] = (uint16_t)(q < 1 ? 1 : q > 255 ? 255 : q);
        }
}

static void block_layout(Coefficients* c, int width, int height) {
    c->width = width;
    c->height = height;
    c->mcus_x = (width + 15) / 16;
    c->mcus_y = (height + 15) / 16;
    for (int k = 0; k < NCOMP; k++) {
        c->blocks_x[k] = c->mcus_x * comp_h[k];
        c->blocks_y[k] = c->mcus_y * comp_v[k];
    }
}

static void quantise_plane(const Plane* pl, const uint16_t* quant, int16_t* out) {
    int32_t samples[64], coef[64];
    for (int by = 0; by < pl->height / 8; by++)
        for (int bx = 0; bx < pl->width / 8; bx++) {
            const uint8_t* src = pl->p + (size_t)(8 * by) * (size_t)pl->width + (size_t)(8 * bx);
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++)
                    samples[8 * y + x] = src[(size_t)y * (size_t)pl->width + (size_t)x] - 128;
            fdct_block(samples, coef);
            for (int k = 0; k < 64; k++) {
                int32_t v = coef[zigzag[k]], q = quant[zigzag[k]];
                out[k] = (int16_t)(v >= 0 ? (v + q / 2) / q : -((-v + q / 2) / q));
            }
            out += 64;
        }
}

static void make_coefficients(const Image* im, const Settings* s, Coefficients* c) {
    block_layout(c, im->width, im->height);
    scale_quant(s->quality, c->quant);
    Plane full[NCOMP];
    for (int k = 0; k < NCOMP; k++)
        full[k] = plane_new(16 * c->mcus_x, 16 * c->mcus_y);
    rgb_to_ycc(im, full);
    if (s->smoothing > 0) {
        uint8_t* scratch = xmalloc((size_t)(full[0].width + 2) * (size_t)(full[0].height + 2));
        for (int k = 0; k < NCOMP; k++)
            smooth(&full[k], s->smoothing, scratch);
        free(scratch);
    }
    for (int k = 0; k < NCOMP; k++) {
        Plane pl = full[k];
        if (comp_h[k] == 1) {
            pl = plane_new(8 * c->blocks_x[k], 8 * c->blocks_y[k]);
            downsample(&full[k], &pl);
        }
        c->coef[k] =
            xmalloc(sizeof(int16_t) * 64 * (size_t)c->blocks_x[k] * (size_t)c->blocks_y[k]);
        quantise_plane(&pl, c->quant[comp_table[k]], c->coef[k]);
        if (pl.p != full[k].p)
            free(pl.p);
        free(full[k].p);
    }
}

static void free_coefficients(Coefficients* c) {
    for (int k = 0; k < NCOMP; k++)
        free(c->coef[k]);
}

/* Visit the blocks in scan order: each MCU's luminance blocks row by row, then each chroma
 * block. */
typedef void (*BlockVisitor)(void* ctx, int comp, const int16_t* block);

static void for_each_block(const Coefficients* c, BlockVisitor visit, void* ctx) {
    for (int my = 0; my < c->mcus_y; my++)
        for (int mx = 0; mx < c->mcus_x; mx++)
            for (int k = 0; k < NCOMP; k++)
                for (int v = 0; v < comp_v[k]; v++)
                    for (int h = 0; h < comp_h[k]; h++) {
                        size_t b = (size_t)(my * comp_v[k] + v) * (size_t)c->blocks_x[k] +
                                   (size_t)(mx * comp_h[k] + h);
                        visit(ctx, k, c->coef[k] + 64 * b);
                    }
}

/* Bits needed for |v|: the magnitude category of DC differences and AC values. */
static int magnitude_bits(int32_t v) {
    uint32_t a = (uint32_t)(v < 0 ? -v : v);
    int n = 0;
    while (a != 0) {
        n++;
        a >>= 1;
    }
    return n;
}

/* ---------------------------------------------------------------- encoder: Huffman tables */

typedef struct {
    int32_t dc_pred[NCOMP];
    uint32_t freq[4][257]; /* DC 0, DC 1, AC 0, AC 1; 256 is the reserved slot */
    long eobs, zrls, nonzero;
} Statistics;

static void count_block(void* ctx, int comp, const int16_t* block) {
    Statistics* st = ctx;
    int t = comp_table[comp];
    int32_t diff = block[0] - st->dc_pred[comp];
    st->dc_pred[comp] = block[0];
    st->freq[t][magnitude_bits(diff)]++;
    int run = 0;
    for (int k = 1; k < 64; k++) {
        if (block[k] == 0) {
            run++;
            continue;
        }
        for (; run > 15; run -= 16) {
            st->freq[2 + t][0xF0]++;
            st->zrls++;
        }
        st->freq[2 + t][(run << 4) | magnitude_bits(block[k])]++;
        st->nonzero++;
        run = 0;
    }
    if (run > 0) {
        st->freq[2 + t][0x00]++;
        st->eobs++;
    }
}

/* The code lengths of an optimal Huffman code for these counts, limited to 16 bits, as the
 * JPEG standard builds them: merge the two rarest entries until one is left, counting how
 * often each symbol's subtree was merged; then shorten codes longer than 16 by moving pairs
 * up the tree; a reserved extra symbol keeps any code from being all ones. */
static void optimal_table(const uint32_t* counts, HuffTable* table) {
    uint32_t freq[257];
    int codesize[257], others[257], bits[33];
    memcpy(freq, counts, sizeof freq);
    freq[256] = 1;
    for (int i = 0; i < 257; i++) {
        codesize[i] = 0;
        others[i] = -1;
    }
    for (;;) {
        int c1 = -1, c2 = -1;
        /* Ties go to the higher symbol, so the reserved slot is merged first. */
        for (int i = 0; i < 257; i++)
            if (freq[i] != 0 && (c1 < 0 || freq[i] <= freq[c1]))
                c1 = i;
        for (int i = 0; i < 257; i++)
            if (freq[i] != 0 && i != c1 && (c2 < 0 || freq[i] <= freq[c2]))
                c2 = i;
        if (c2 < 0)
            break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        codesize[c1]++;
        while (others[c1] >= 0) {
            c1 = others[c1];
            codesize[c1]++;
        }
        others[c1] = c2;
        codesize[c2]++;
        while (others[c2] >= 0) {
            c2 = others[c2];
            codesize[c2]++;
        }
    }
    memset(bits, 0, sizeof bits);
    for (int i = 0; i < 257; i++)
        if (codesize[i] > 0)
            bits[codesize[i] > 32 ? 32 : codesize[i]]++;
    for (int i = 32; i > 16; i--)
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                j--;
            bits[i] -= 2;     /* two leaves at depth i ... */
            bits[i - 1]++;    /* ... become one at depth i - 1 */
            bits[j + 1] += 2; /* and a leaf at depth j splits to hold the other */
            bits[j]--;
        }
    for (int i = 16; i > 0; i--)
        if (bits[i] > 0) {
            bits[i]--; /* the reserved symbol had one of the longest codes */
            break;
        }
    memset(table, 0, sizeof *table);
    for (int l = 1; l <= 16; l++)
        table->bits[l] = (uint8_t)bits[l];
    int n = 0;
    for (int l = 1; l <= 32; l++)
        for (int s = 0; s < 256; s++)
            if (codesize[s] == l)
                table->vals[n++] = (uint8_t)s;
}

/* Canonical codes (the standard's procedure): lengths in order, each code one more than the
 * last, shifted left when the length grows. */
typedef struct {
    uint16_t code[256];
    uint8_t size[256]; /* 0: symbol has no code */
} HuffEncoder;

static void make_encoder(const HuffTable* table, HuffEncoder* e) {
    memset(e, 0, sizeof *e);
    uint32_t code = 0;
    int n = 0;
    for (int l = 1; l <= 16; l++) {
        for (int i = 0; i < table->bits[l]; i++, n++) {
            e->code[table->vals[n]] = (uint16_t)code++;
            e->size[table->vals[n]] = (uint8_t)l;
        }
        code <<= 1;
    }
}

/* ---------------------------------------------------------------- encoder: the stream */

typedef struct {
    uint8_t* p;
    size_t len, cap;
    uint32_t acc; /* pending bits, right-aligned */
    int nacc;
} Stream;

static void emit_byte(Stream* s, int b) {
    if (s->len == s->cap) {
        s->cap = s->cap ? 2 * s->cap : 65536;
        uint8_t* p = realloc(s->p, s->cap);
        if (p == NULL)
            die("%s", "out of memory");
        s->p = p;
    }
    s->p[s->len++] = (uint8_t)b;
}

static void emit_word(Stream* s, int w) {
    emit_byte(s, (w >> 8) & 0xFF);
    emit_byte(s, w & 0xFF);
}

static void emit_marker(Stream* s, int m) {
    emit_byte(s, 0xFF);
    emit_byte(s, m);
}

/* Entropy-coded bits, most significant first; a 0xFF byte of data is followed by a 0x00 so
 * that a decoder does not take it for a marker. */
static void emit_bits(Stream* s, uint32_t bits, int n) {
    s->acc = (s->acc << n) | (bits & (((uint32_t)1 << n) - 1));
    s->nacc += n;
    while (s->nacc >= 8) {
        int b = (int)(s->acc >> (s->nacc - 8)) & 0xFF;
        emit_byte(s, b);
        if (b == 0xFF)
            emit_byte(s, 0);
        s->nacc -= 8;
    }
}

static void flush_bits(Stream* s) {
    if (s->nacc > 0)
        emit_bits(s, 0x7F, 8 - s->nacc); /* pad with ones */
    s->acc = 0;
}

typedef struct {
    Stream* out;
    HuffEncoder huff[4];
    int32_t dc_pred[NCOMP];
} ScanWriter;

static void emit_symbol(ScanWriter* w, int table, int symbol) {
    const HuffEncoder* h = &w->huff[table];
    if (h->size[symbol] == 0)
        die("%s", "internal error: symbol without a Huffman code");
    emit_bits(w->out, h->code[symbol], h->size[symbol]);
}

/* A value of category n goes out as its n low bits, negative values less one (so that the
 * first bit tells the sign). */
static void emit_value(ScanWriter* w, int32_t v, int n) {
    if (n > 0)
        emit_bits(w->out, (uint32_t)(v < 0 ? v - 1 : v), n);
}

static void write_block(void* ctx, int comp, const int16_t* block) {
    ScanWriter* w = ctx;
    int t = comp_table[comp];
    int32_t diff = block[0] - w->dc_pred[comp];
    w->dc_pred[comp] = block[0];
    int n = magnitude_bits(diff);
    emit_symbol(w, t, n);
    emit_value(w, diff, n);
    int run = 0;
    for (int k = 1; k < 64; k++) {
        if (block[k] == 0) {
            run++;
            continue;
        }
        for (; run > 15; run -= 16)
            emit_symbol(w, 2 + t, 0xF0);
        n = magnitude_bits(block[k]);
        emit_symbol(w, 2 + t, (run << 4) | n);
        emit_value(w, block[k], n);
        run = 0;
    }
    if (run > 0)
        emit_symbol(w, 2 + t, 0x00);
}

static void write_headers(Stream* s, const Coefficients* c, const HuffTable* tables) {
    emit_marker(s, 0xD8); /* SOI */
    emit_marker(s, 0xE0); /* APP0: JFIF 1.01, square pixels */
    emit_word(s, 16);
    static const uint8_t jfif[] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    for (size_t i = 0; i < sizeof jfif; i++)
        emit_byte(s, jfif[i]);
    for (int t = 0; t < 2; t++) {
        emit_marker(s, 0xDB); /* DQT, 8-bit entries in zig-zag order */
        emit_word(s, 67);
        emit_byte(s, t);
        for (int k = 0; k < 64; k++)
            emit_byte(s, c->quant[t][zigzag[k]]);
    }
    emit_marker(s, 0xC0); /* SOF0: baseline */
    emit_word(s, 8 + 3 * NCOMP);
    emit_byte(s, 8);
    emit_word(s, c->height);
    emit_word(s, c->width);
    emit_byte(s, NCOMP);
    for (int k = 0; k < NCOMP; k++) {
        emit_byte(s, k + 1);
        emit_byte(s, (comp_h[k] << 4) | comp_v[k]);
        emit_byte(s, comp_table[k]);
    }
    for (int t = 0; t < 4; t++) {
        int n = huff_total(&tables[t]);
        emit_marker(s, 0xC4); /* DHT */
        emit_word(s, 2 + 1 + 16 + n);
        emit_byte(s, ((t >> 1) << 4) | (t & 1));
        for (int l = 1; l <= 16; l++)
            emit_byte(s, tables[t].bits[l]);
        for (int i = 0; i < n; i++)
            emit_byte(s, tables[t].vals[i]);
    }
    emit_marker(s, 0xDA); /* SOS: one interleaved scan of all components */
    emit_word(s, 6 + 2 * NCOMP);
    emit_byte(s, NCOMP);
    for (int k = 0; k < NCOMP; k++) {
        emit_byte(s, k + 1);
        emit_byte(s, (comp_table[k] << 4) | comp_table[k]);
    }
    emit_byte(s, 0); /* coefficients 0 to 63, all in this one scan */
    emit_byte(s, 63);
    emit_byte(s, 0); /* no successive approximation */
}

typedef struct {
    Stream stream;
    HuffTable tables[4];
    Statistics stats;
} Compressed;

static void compress_image(const Image* im, const Settings* s, Compressed* out) {
    Coefficients c;
    make_coefficients(im, s, &c);
    memset(out, 0, sizeof *out);
    for_each_block(&c, count_block, &out->stats);
    for (int t = 0; t < 4; t++) {
        if (s->optimize)
            optimal_table(out->stats.freq[t], &out->tables[t]);
        else
            out->tables[t] = standard_huff[t];
    }
    write_headers(&out->stream, &c, out->tables);
    ScanWriter w;
    memset(&w, 0, sizeof w);
    w.out = &out->stream;
    for (int t = 0; t < 4; t++)
        make_encoder(&out->tables[t], &w.huff[t]);
    for_each_block(&c, write_block, &w);
    flush_bits(&out->stream);
    emit_marker(&out->stream, 0xD9); /* EOI */
    free_coefficients(&c);
}

/* ---------------------------------------------------------------- decoder */

typedef struct {
    int32_t maxcode[18]; /* largest code of each length, -1 if none; [17] a sentinel */
    int32_t valoffset[17];
    uint8_t vals[256];
    uint8_t look_len[1 << 9]; /* codes of up to 9 bits, read from 9 bits at once */
    uint8_t look_sym[1 << 9];
    int defined;
} HuffDecoder;

typedef struct {
    const uint8_t* p;
    size_t len, pos;
    uint64_t acc;
    int nacc;
    int at_marker;
} BitReader;

typedef struct {
    const uint8_t* p;
    size_t len, pos;
    uint16_t quant[4][64]; /* natural order */
    int quant_defined[4];
    HuffDecoder huff[2][4]; /* DC, AC */
    int width, height;
    int comp_id[NCOMP], comp_q[NCOMP], comp_dc[NCOMP], comp_ac[NCOMP];
    int have_frame;
    long markers;
} Decoder;

static void corrupt(const char* why) {
    die("bad JPEG stream: %s", why);
}

static void make_decoder(const uint8_t* bits, const uint8_t* vals, HuffDecoder* d) {
    int32_t code = 0;
    int n = 0;
    memset(d, 0, sizeof *d);
    for (int l = 1; l <= 16; l++) {
        d->valoffset[l] = n - code;
        for (int i = 0; i < bits[l]; i++, n++, code++) {
            if (code >= (1 << l))
                corrupt("Huffman table has too many codes");
            d->vals[n] = vals[n];
            if (l <= 9)
                for (int fill = 0; fill < 1 << (9 - l); fill++) {
                    d->look_len[(code << (9 - l)) | fill] = (uint8_t)l;
                    d->look_sym[(code << (9 - l)) | fill] = vals[n];
                }
        }
        d->maxcode[l] = bits[l] ? code - 1 : -1;
        code <<= 1;
    }
    d->maxcode[17] = INT32_MAX;
    d->defined = 1;
}

/* Top the accumulator up to more than 56 bits. Past the end of the data (a marker) zeros are
 * fed, and the marker is left for the marker reader. */
static void fill_bits(BitReader* r) {
    while (r->nacc <= 56) {
        int b = 0;
        if (!r->at_marker) {
            if (r->pos >= r->len) {
                r->at_marker = 1;
            } else if (r->p[r->pos] != 0xFF) {
                b = r->p[r->pos++];
            } else if (r->pos + 1 < r->len && r->p[r->pos + 1] == 0) {
                b = 0xFF;
                r->pos += 2;
            } else {
                r->at_marker = 1;
            }
        }
        r->acc = (r->acc << 8) | (uint64_t)b;
        r->nacc += 8;
    }
}

static uint32_t get_bits(BitReader* r, int n) {
    if (n == 0)
        return 0;
    if (r->nacc < n)
        fill_bits(r);
    r->nacc -= n;
    return (uint32_t)(r->acc >> r->nacc) & (((uint32_t)1 << n) - 1);
}

static int decode_symbol(BitReader* r, const HuffDecoder* h) {
    if (r->nacc < 17)
        fill_bits(r);
    uint32_t look = (uint32_t)(r->acc >> (r->nacc - 9)) & 0x1FF;
    if (h->look_len[look] != 0) {
        r->nacc -= h->look_len[look];
        return h->look_sym[look];
    }
    int l = 10;
    int32_t code = (int32_t)(r->acc >> (r->nacc - 10)) & 0x3FF;
    while (code > h->maxcode[l]) {
        l++;
        code = (int32_t)(r->acc >> (r->nacc - l)) & ((1 << l) - 1);
    }
    if (l > 16)
        corrupt("no Huffman code matches");
    r->nacc -= l;
    return h->vals[h->valoffset[l] + code];
}

/* The n bits that follow a category-n symbol, back to a signed value. */
static int32_t extend(uint32_t v, int n) {
    return n == 0 ? 0 : v < (1u << (n - 1)) ? (int32_t)v - (1 << n) + 1 : (int32_t)v;
}

static int read_byte(Decoder* d) {
    if (d->pos >= d->len)
        corrupt("unexpected end");
    return d->p[d->pos++];
}

static int read_word(Decoder* d) {
    int hi = read_byte(d);
    return (hi << 8) | read_byte(d);
}

static void read_dqt(Decoder* d, size_t end) {
    while (d->pos < end) {
        int pq = read_byte(d);
        if ((pq >> 4) != 0 || (pq & 15) > 3)
            corrupt("unsupported quantisation table");
        for (int k = 0; k < 64; k++)
            d->quant[pq & 15][zigzag[k]] = (uint16_t)read_byte(d);
        d->quant_defined[pq & 15] = 1;
    }
}

static void read_dht(Decoder* d, size_t end) {
    while (d->pos < end) {
        int tc = read_byte(d);
        uint8_t bits[17], vals[256];
        int n = 0;
        if ((tc >> 4) > 1 || (tc & 15) > 3)
            corrupt("bad Huffman table class or slot");
        bits[0] = 0;
        for (int l = 1; l <= 16; l++) {
            bits[l] = (uint8_t)read_byte(d);
            n += bits[l];
        }
        if (n > 256)
            corrupt("Huffman table too large");
        for (int i = 0; i < n; i++)
            vals[i] = (uint8_t)read_byte(d);
        make_decoder(bits, vals, &d->huff[tc >> 4][tc & 15]);
    }
}

static void read_sof(Decoder* d) {
    if (read_byte(d) != 8)
        corrupt("only 8-bit samples are supported");
    d->height = read_word(d);
    d->width = read_word(d);
    if (d->width < 1 || d->height < 1)
        corrupt("bad picture size");
    if (read_byte(d) != NCOMP)
        corrupt("only three-component pictures are supported");
    for (int k = 0; k < NCOMP; k++) {
        d->comp_id[k] = read_byte(d);
        int hv = read_byte(d);
        d->comp_q[k] = read_byte(d);
        if ((hv >> 4) != comp_h[k] || (hv & 15) != comp_v[k] || d->comp_q[k] > 3)
            corrupt("only 2x2 luminance with 1x1 chroma sampling is supported");
    }
    d->have_frame = 1;
}

typedef struct {
    Decoder* d;
    BitReader bits;
    int32_t dc_pred[NCOMP];
    Plane planes[NCOMP];
    long nonzero;
} ScanReader;

static void decode_block(ScanReader* s, int k, uint8_t* out, int stride) {
    const Decoder* d = s->d;
    const HuffDecoder* dc = &d->huff[0][d->comp_dc[k]];
    const HuffDecoder* ac = &d->huff[1][d->comp_ac[k]];
    const uint16_t* q = d->quant[d->comp_q[k]];
    int32_t coef[64];
    memset(coef, 0, sizeof coef);
    int n = decode_symbol(&s->bits, dc);
    if (n > 11)
        corrupt("DC difference out of range");
    s->dc_pred[k] += extend(get_bits(&s->bits, n), n);
    coef[0] = s->dc_pred[k] * q[0];
    for (int i = 1; i < 64; i++) {
        int rs = decode_symbol(&s->bits, ac);
        int run = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (run != 15)
                break; /* end of block */
            i += 15;
            continue;
        }
        i += run;
        if (i > 63 || size > 10)
            corrupt("AC coefficient out of range");
        int32_t v = extend(get_bits(&s->bits, size), size) * q[zigzag[i]];
        /* Real coefficients of 8-bit samples stay within +-1024 or so; clamping keeps a
         * damaged stream from overflowing the transform. */
        coef[zigzag[i]] = v < -2048 ? -2048 : v > 2047 ? 2047 : v;
        s->nonzero++;
    }
    if (coef[0] < -2048 || coef[0] > 2047)
        coef[0] = coef[0] < 0 ? -2048 : 2047;
    idct_block(coef, out, stride);
}

static void read_scan(Decoder* d, ScanReader* s, size_t header_end) {
    int ns = read_byte(d);
    if (!d->have_frame || ns != NCOMP)
        corrupt("scan before the frame, or not interleaved");
    for (int k = 0; k < NCOMP; k++) {
        if (read_byte(d) != d->comp_id[k])
            corrupt("scan components out of order");
        int t = read_byte(d);
        d->comp_dc[k] = t >> 4;
        d->comp_ac[k] = t & 15;
        if (d->comp_dc[k] > 3 || d->comp_ac[k] > 3 || !d->huff[0][d->comp_dc[k]].defined ||
            !d->huff[1][d->comp_ac[k]].defined || !d->quant_defined[d->comp_q[k]])
            corrupt("scan uses an undefined table");
    }
    if (read_byte(d) != 0 || read_byte(d) != 63 || read_byte(d) != 0)
        corrupt("not a sequential scan");
    if (d->pos != header_end)
        corrupt("scan header length does not match its contents");

    int mcus_x = (d->width + 15) / 16, mcus_y = (d->height + 15) / 16;
    memset(s, 0, sizeof *s);
    s->d = d;
    s->bits.p = d->p;
    s->bits.len = d->len;
    s->bits.pos = d->pos;
    for (int k = 0; k < NCOMP; k++)
        s->planes[k] = plane_new(8 * comp_h[k] * mcus_x, 8 * comp_v[k] * mcus_y);
    for (int my = 0; my < mcus_y; my++)
        for (int mx = 0; mx < mcus_x; mx++)
            for (int k = 0; k < NCOMP; k++)
                for (int v = 0; v < comp_v[k]; v++)
                    for (int h = 0; h < comp_h[k]; h++) {
                        Plane* pl = &s->planes[k];
                        size_t y0 = (size_t)(8 * (my * comp_v[k] + v));
                        size_t x0 = (size_t)(8 * (mx * comp_h[k] + h));
                        decode_block(s, k, pl->p + y0 * (size_t)pl->width + x0, pl->width);
                    }
    d->pos = s->bits.pos;
}

/* One full-size row of a chroma plane, with a triangle filter: each output sample is 9/16
 * of the nearest chroma sample, 3/16 of each of the next ones across and down and 1/16 of the
 * diagonal one. The vertical step is done first, into colsum (3 near + 1 far, per column). */
static void upsample_row(const Plane* c, int y, int width, int32_t* colsum, uint8_t* out) {
    int cy = y >> 1, fy = (y & 1) ? cy + 1 : cy - 1;
    if (fy < 0)
        fy = 0;
    if (fy >= c->height)
        fy = c->height - 1;
    const uint8_t* near_row = c->p + (size_t)cy * (size_t)c->width;
    const uint8_t* far_row = c->p + (size_t)fy * (size_t)c->width;
    int cw = (width + 1) / 2;
    for (int x = 0; x < cw; x++)
        colsum[x + 1] = 3 * near_row[x] + far_row[x];
    colsum[0] = colsum[1];
    colsum[cw + 1] = colsum[cw];
    for (int x = 0; x < cw; x++) {
        int32_t here = 3 * colsum[x + 1];
        out[2 * x] = (uint8_t)((here + colsum[x] + 8) >> 4);
        if (2 * x + 1 < width)
            out[2 * x + 1] = (uint8_t)((here + colsum[x + 2] + 8) >> 4);
    }
}

static uint8_t clamp_sample(int32_t v) {
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

static void ycc_to_rgb(const ScanReader* s, Image* out) {
    const Plane* luma = &s->planes[0];
    int w = out->width;
    int32_t* colsum = xmalloc(sizeof(int32_t) * (size_t)(w / 2 + 3));
    uint8_t* cb_row = xmalloc((size_t)w + 1);
    uint8_t* cr_row = xmalloc((size_t)w + 1);
    for (int y = 0; y < out->height; y++) {
        const uint8_t* y_row = luma->p + (size_t)y * (size_t)luma->width;
        uint8_t* px = out->rgb + 3 * (size_t)y * (size_t)w;
        upsample_row(&s->planes[1], y, w, colsum, cb_row);
        upsample_row(&s->planes[2], y, w, colsum, cr_row);
        for (int x = 0; x < w; x++, px += 3) {
            int32_t yy = y_row[x], cb = cb_row[x] - 128, cr = cr_row[x] - 128;
            /* 1.402, 0.344136, 0.714136, 1.772 with 16 fraction bits */
            px[0] = clamp_sample(yy + ((91881 * cr + 32768) >> 16));
            px[1] = clamp_sample(yy + ((-22554 * cb - 46802 * cr + 32768) >> 16));
            px[2] = clamp_sample(yy + ((116130 * cb + 32768) >> 16));
        }
    }
    free(colsum);
    free(cb_row);
    free(cr_row);
}

/* Reads the stream marker by marker and returns the picture; markers counts the segments. */
static Image decompress(const uint8_t* p, size_t len, long* markers, long* nonzero) {
    Decoder* d = xcalloc(1, sizeof *d);
    ScanReader* s = xcalloc(1, sizeof *s);
    Image im = {0, 0, NULL};
    d->p = p;
    d->len = len;
    if (read_byte(d) != 0xFF || read_byte(d) != 0xD8)
        corrupt("no start of image");
    for (;;) {
        int m;
        do {
            if (read_byte(d) != 0xFF)
                corrupt("marker expected");
            m = read_byte(d);
            while (m == 0xFF) /* fill bytes */
                m = read_byte(d);
        } while (m == 0);
        d->markers++;
        if (m == 0xD9) /* EOI */
            break;
        size_t seglen = (size_t)read_word(d);
        size_t end = d->pos + seglen - 2;
        if (seglen < 2 || end > d->len)
            corrupt("segment runs past the end");
        if (m == 0xDB)
            read_dqt(d, end);
        else if (m == 0xC4)
            read_dht(d, end);
        else if (m == 0xC0)
            read_sof(d);
        else if (m == 0xDA) {
            if (im.rgb != NULL)
                corrupt("more than one scan");
            read_scan(d, s, end);
            im.width = d->width;
            im.height = d->height;
            im.rgb = xmalloc((size_t)im.width * (size_t)im.height * 3);
            ycc_to_rgb(s, &im);
            for (int k = 0; k < NCOMP; k++)
                free(s->planes[k].p);
            continue; /* the scan's data ends where the next marker starts */
        } else if ((m & 0xF0) == 0xE0 || m == 0xFE)
            d->pos = end; /* application data and comments */
        else
            corrupt("unsupported marker");
        if (d->pos != end)
            corrupt("segment length does not match its contents");
    }
    if (im.rgb == NULL)
        corrupt("no scan");
    *markers = d->markers;
    *nonzero = s->nonzero;
    free(d);
    free(s);
    return im;
}

/* ---------------------------------------------------------------- comparison and report */

typedef struct {
    int quality;
    size_t bytes;
    uint32_t crc;
    uint64_t sse;
    int max_error;
    uint64_t abs_error;
    long markers, nonzero;
    Statistics stats;
    HuffTable tables[4];
} Trial;

static void compare(const Image* a, const Image* b, Trial* t) {
    size_t n = (size_t)a->width * (size_t)a->height * 3;
    t->sse = 0;
    t->abs_error = 0;
    t->max_error = 0;
    for (size_t i = 0; i < n; i++) {
        int e = a->rgb[i] - b->rgb[i];
        int ae = e < 0 ? -e : e;
        t->sse += (uint64_t)(e * e);
        t->abs_error += (uint64_t)ae;
        if (ae > t->max_error)
            t->max_error = ae;
    }
}

/* Compress with these settings, decompress, compare; the decoded picture is returned in
 * *decoded if that is not NULL. */
static void run_trial(const Image* im, const Settings* s, Trial* t, Image* decoded) {
    Compressed c;
    compress_image(im, s, &c);
    memset(t, 0, sizeof *t);
    t->quality = s->quality;
    t->bytes = c.stream.len;
    t->crc = crc32_of(c.stream.p, c.stream.len);
    t->stats = c.stats;
    memcpy(t->tables, c.tables, sizeof t->tables);
    Image back = decompress(c.stream.p, c.stream.len, &t->markers, &t->nonzero);
    if (back.width != im->width || back.height != im->height)
        die("%s", "decoded picture has the wrong size");
    compare(im, &back, t);
    if (decoded != NULL)
        *decoded = back;
    else
        free(back.rgb);
    free(c.stream.p);
}

static double psnr(const Trial* t, size_t samples) {
    double mse = (double)t->sse / (double)samples;
    return 10.0 * log_own(255.0 * 255.0 / mse) / LN10;
}

static void print_trial(const char* label, const Trial* t, const Image* im) {
    size_t pixels = (size_t)im->width * (size_t)im->height;
    printf("%s quality %3d: %7zu bytes, %.4f bits/pixel, ", label, t->quality, t->bytes,
           (double)t->bytes * 8.0 / (double)pixels);
    if (t->sse == 0)
        printf("PSNR inf");
    else
        printf("PSNR %.4f dB", psnr(t, 3 * pixels));
    printf(", max error %d, mean error %.4f, crc %08" PRIx32 "\n", t->max_error,
           (double)t->abs_error / (double)(3 * pixels), t->crc);
}

static void print_code_lengths(const char* name, const HuffTable* h) {
    printf("  %s code lengths 1..16:", name);
    for (int l = 1; l <= 16; l++)
        printf(" %d", h->bits[l]);
    printf("\n");
}

static void print_details(const Trial* t, const Image* im, const Settings* s) {
    uint16_t quant[2][64];
    scale_quant(s->quality, quant);
    printf("picture %d x %d, %d x %d MCUs of 16 x 16, %d blocks\n", im->width, im->height,
           (im->width + 15) / 16, (im->height + 15) / 16,
           6 * ((im->width + 15) / 16) * ((im->height + 15) / 16));
    printf("settings: quality %d, %s Huffman tables, smoothing %d/1024 per neighbour\n", s->quality,
           s->optimize ? "optimal" : "standard", s->smoothing);
    for (int q = 0; q < 2; q++) {
        printf("  %s quantisation, first row:", q == 0 ? "luminance" : "chrominance");
        for (int i = 0; i < 8; i++)
            printf(" %d", quant[q][i]);
        printf("\n");
    }
    printf("  coefficients: %ld non-zero AC, %ld end-of-block, %ld zero-run codes\n",
           t->stats.nonzero, t->stats.eobs, t->stats.zrls);
    static const char* const names[4] = {"DC luminance", "DC chrominance", "AC luminance",
                                         "AC chrominance"};
    for (int k = 0; k < 4; k++)
        print_code_lengths(names[k], &t->tables[k]);
    printf("  decoder: %ld marker segments, %ld non-zero AC coefficients\n", t->markers,
           t->nonzero);
}

/* The difference picture (original minus decoded) on the grid of every x_stride-th column and
 * y_stride-th row: its mean, spread and largest values per channel, and how the largest
 * channel error of each sampled pixel is distributed. */
static void difference_summary(const Image* a, const Image* b, int xs, int ys, int verbose) {
    static const char* const bucket_names[7] = {"0", "1", "2-3", "4-7", "8-15", "16-31", "32+"};
    long samples = 0, histogram[7] = {0};
    long sum[3] = {0}, abs_sum[3] = {0};
    int max_abs[3] = {0};
    uint32_t hash = 0;
    int cols = (a->width + xs - 1) / xs, rows = (a->height + ys - 1) / ys;
    int draw = verbose && cols <= 100;
    char* line = xmalloc((size_t)cols + 1);
    printf("difference image: %d x %d samples, every %d columns and %d rows\n", cols, rows, xs, ys);
    for (int y = 0; y < a->height; y += ys) {
        for (int x = 0, col = 0; x < a->width; x += xs, col++) {
            size_t i = 3 * ((size_t)y * (size_t)a->width + (size_t)x);
            int worst = 0;
            for (int c = 0; c < 3; c++) {
                int d = a->rgb[i + c] - b->rgb[i + c];
                int ad = d < 0 ? -d : d;
                sum[c] += d;
                abs_sum[c] += ad;
                if (ad > max_abs[c])
                    max_abs[c] = ad;
                if (ad > worst)
                    worst = ad;
                hash = hash * 31u + (uint32_t)(d + 256);
            }
            int bucket = worst == 0 ? 0 : magnitude_bits(worst);
            if (bucket > 6)
                bucket = 6;
            histogram[bucket]++;
            line[col] = " .:-=+#"[bucket];
            samples++;
        }
        line[cols] = '\0';
        if (draw)
            printf("  |%s|\n", line);
    }
    free(line);
    static const char channel[3] = {'R', 'G', 'B'};
    for (int c = 0; c < 3; c++)
        printf("  %c: mean %+.4f, mean absolute %.4f, largest %d\n", channel[c],
               (double)sum[c] / (double)samples, (double)abs_sum[c] / (double)samples, max_abs[c]);
    printf("  largest channel error:");
    for (int k = 0; k < 7; k++)
        printf(" %s:%ld", bucket_names[k], histogram[k]);
    printf("\n  checksum %08" PRIx32 "\n", hash);
}

/* The best trade-off between size and error: the least squared error plus LAMBDA per bit of
 * output. A coarse sweep of the quality scale, then two rounds of steps on either side of the
 * best so far; ties keep the lower quality. All integers, so every machine picks the same. */
static void find_optimal_quality(const Image* im, const Settings* base) {
    static const int coarse[] = {15, 35, 55, 75, 95};
    int tried[101] = {0};
    uint64_t cost[101];
    int best = -1;
    printf("searching for the best quality (cost = squared error + %d per bit):\n", LAMBDA);
    for (int round = 0; round < 3; round++) {
        int candidates[5], n = 0;
        if (round == 0) {
            for (int i = 0; i < 5; i++)
                candidates[n++] = coarse[i];
        } else {
            int step = round == 1 ? 10 : 4;
            candidates[n++] = best - step;
            candidates[n++] = best + step;
        }
        for (int i = 0; i < n; i++) {
            int q = candidates[i];
            if (q < 1 || q > 100 || tried[q])
                continue;
            Settings s = *base;
            Trial t;
            s.quality = q;
            run_trial(im, &s, &t, NULL);
            tried[q] = 1;
            cost[q] = t.sse + (uint64_t)LAMBDA * 8 * (uint64_t)t.bytes;
            print_trial("  try", &t, im);
            if (best < 0 || cost[q] < cost[best] || (cost[q] == cost[best] && q < best))
                best = q;
        }
    }
    printf("best quality %d, cost %" PRIu64 "\n", best, cost[best]);
}

/* ---------------------------------------------------------------- options */

typedef struct {
    const char* image_file;
    Settings settings;
    int difference_image, x_stride, y_stride, verbose, find_optimal;
} Options;

static int int_option(const char* name, const char* value, int lo, int hi) {
    char* end;
    long v;
    if (value == NULL)
        die("option %s needs a value", name);
    v = strtol(value, &end, 10);
    if (end == value || *end != '\0' || v < lo || v > hi) {
        fprintf(stderr, "ijpeg: option %s wants an integer from %d to %d, not '%s'\n", name, lo, hi,
                value);
        exit(1);
    }
    return (int)v;
}

static void parse_options(int argc, char** argv, Options* o) {
    memset(o, 0, sizeof *o);
    o->settings.quality = 75;
    o->x_stride = o->y_stride = 1;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : NULL;
        if (a[0] != '-')
            continue; /* words that are not options are notes for the reader */
        if (strcmp(a, "-GO.findoptcomp") == 0) {
            o->find_optimal = 1;
            continue;
        }
        if (strcmp(a, "-image_file") == 0) {
            if (v == NULL)
                die("option %s needs a value", a);
            o->image_file = v;
        } else if (strcmp(a, "-compression.quality") == 0)
            o->settings.quality = int_option(a, v, 1, 100);
        else if (strcmp(a, "-compression.optimize_coding") == 0)
            o->settings.optimize = int_option(a, v, 0, 1);
        else if (strcmp(a, "-compression.smoothing_factor") == 0)
            o->settings.smoothing = int_option(a, v, 0, 100);
        else if (strcmp(a, "-difference.image") == 0)
            o->difference_image = int_option(a, v, 0, 1);
        else if (strcmp(a, "-difference.x_stride") == 0)
            o->x_stride = int_option(a, v, 1, MAX_SIDE);
        else if (strcmp(a, "-difference.y_stride") == 0)
            o->y_stride = int_option(a, v, 1, MAX_SIDE);
        else if (strcmp(a, "-verbose") == 0)
            o->verbose = int_option(a, v, 0, 1);
        else
            die("unknown option %s", a);
        i++; /* the value */
    }
    if (o->image_file == NULL)
        die("%s", "no -image_file given");
}

int main(int argc, char** argv) {
    Options o;
    parse_options(argc, argv, &o);
    crc_init();
    dct_init();
    Image im = read_ppm(o.image_file);

    Trial t;
    Image decoded;
    run_trial(&im, &o.settings, &t, &decoded);
    printf("ijpeg: %s, %d x %d pixels, %zu bytes raw\n", o.image_file, im.width, im.height,
           (size_t)im.width * (size_t)im.height * 3);
    if (o.verbose)
        print_details(&t, &im, &o.settings);
    print_trial("compressed at", &t, &im);
    if (o.difference_image)
        difference_summary(&im, &decoded, o.x_stride, o.y_stride, o.verbose);
    if (o.find_optimal)
        find_optimal_quality(&im, &o.settings);
    free(decoded.rgb);
    free(im.rgb);
    return 0;
}
