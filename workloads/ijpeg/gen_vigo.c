/*
 * gen_vigo: draws the test picture for the ijpeg workload and writes it as a
 * binary PPM (P6).
 *
 *     gen_vigo [width height [output.ppm]]
 *
 * Defaults: 352 288 vigo.ppm.  The picture is a harbour scene: a sky
 * gradient with a sun and its halo, textured hills, a row of buildings with
 * lit windows, a brick quay, a sea with waves and a sailing boat.  That mix
 * gives a compressor what real photographs give it: smooth gradients that
 * quantise well, sharp edges that ring, and noisy texture that costs bits.
 *
 * Every shape is placed in a 1024 x 1024 frame scaled to the picture, so a
 * small test picture shows the same scene as the full one.  All arithmetic
 * is integer and the texture comes from a fixed-seed generator, so the file
 * is the same byte for byte on every machine.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define FRAME 1024  /* scene coordinates run 0..FRAME-1 */
#define HORIZON 450 /* where sky meets hills, in scene units */
#define QUAY_TOP 470
#define SEA_TOP 540
#define MAX_BUILDINGS 16

typedef struct {
    uint8_t r, g, b;
} Rgb;

typedef struct {
    int left, right, top; /* scene units; the bottom is the quay */
    Rgb wall;
} Building;

typedef struct {
    int width, height;
    int nbuildings;
    Building buildings[MAX_BUILDINGS];
} Scene;

/* xorshift32: small, fast and the same everywhere; seeded once per run. */
static uint32_t rng_state = 0x2545F491u;

static uint32_t rng_next(void) {
    uint32_t x = rng_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng_state = x;
    return x;
}

static int rng_range(int lo, int hi) {
    return lo + (int)(rng_next() % (uint32_t)(hi - lo + 1));
}

/* Per-pixel texture must not depend on drawing order, so it is a hash of
 * the position mixed with a fixed seed rather than a draw from rng_next. */
static int texture(int x, int y, int amplitude) {
    uint32_t h = (uint32_t)x * 0x9E3779B1u ^ (uint32_t)y * 0x85EBCA77u ^ 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return (int)(h % (uint32_t)(2 * amplitude + 1)) - amplitude;
}

static uint8_t clamp255(int v) {
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

static Rgb rgb(int r, int g, int b) {
    Rgb c = {clamp255(r), clamp255(g), clamp255(b)};
    return c;
}

/* Linear blend of a and b, t out of 256. */
static Rgb blend(Rgb a, Rgb b, int t) {
    return rgb((a.r * (256 - t) + b.r * t) / 256, (a.g * (256 - t) + b.g * t) / 256,
               (a.b * (256 - t) + b.b * t) / 256);
}

static Rgb add_noise(Rgb c, int n) {
    return rgb(c.r + n, c.g + n, c.b + n);
}

/* Two overlapping parabolic hills; returns the hill top in scene units. */
static int hill_top(int u) {
    int d1 = u - 250, d2 = u - 700;
    int h1 = 130 - d1 * d1 / 600;
    int h2 = 100 - d2 * d2 / 900;
    int h = h1 > h2 ? h1 : h2;
    return HORIZON - (h > 0 ? h : 0);
}

static void plan_buildings(Scene* s) {
    int left = 40;
    s->nbuildings = 0;
    while (left < 620 && s->nbuildings < MAX_BUILDINGS) {
        Building* b = &s->buildings[s->nbuildings++];
        b->left = left;
        b->right = left + rng_range(40, 90);
        b->top = rng_range(260, 400);
        b->wall = rgb(rng_range(120, 230), rng_range(90, 200), rng_range(70, 170));
        left = b->right + rng_range(0, 12);
    }
}

static Rgb sky(int x, int y, int u, int v, const Scene* s) {
    Rgb top = rgb(40, 80, 160), low = rgb(205, 222, 240);
    Rgb c = blend(top, low, v * 256 / HORIZON);
    /* The sun: a hard-edged disc inside a soft orange halo. */
    int sx = 780 * s->width / FRAME, sy = 160 * s->height / FRAME;
    int r = s->height * 8 / 100 + 1;
    int dx = x - sx, dy = y - sy;
    int d2 = dx * dx + dy * dy;
    (void)u;
    if (d2 <= r * r)
        return rgb(255, 236, 130);
    if (d2 <= 9 * r * r) {
        int t = 160 - (d2 - r * r) * 160 / (8 * r * r);
        c = blend(c, rgb(255, 170, 80), t);
    }
    return c;
}

static Rgb hills(int x, int y, int v) {
    Rgb c = blend(rgb(60, 110, 50), rgb(90, 90, 60), (v - 300) * 256 / 200);
    return add_noise(c, texture(x, y, 18));
}

static const Building* building_at(const Scene* s, int u, int v) {
    for (int i = 0; i < s->nbuildings; i++) {
        const Building* b = &s->buildings[i];
        if (u >= b->left && u < b->right && v >= b->top && v < QUAY_TOP)
            return b;
    }
    return NULL;
}

/* Walls with a grid of windows; every third window is lit. */
static Rgb building(const Building* b, int x, int y, int u, int v) {
    int wu = (u - b->left) % 16, wv = (v - b->top) % 24;
    if (u - b->left >= 6 && b->right - u >= 6 && wu >= 6 && wu < 12 && wv >= 8 && wv < 18) {
        int lit = ((u - b->left) / 16 + (v - b->top) / 24 * 3) % 3 == 0;
        return lit ? rgb(250, 235, 150) : rgb(40, 50, 70);
    }
    return add_noise(b->wall, texture(x, y, 4));
}

/* Bricks: staggered rows of rectangles separated by dark mortar lines. */
static Rgb quay(int x, int y, const Scene* s) {
    int brick_h = s->height / 60 + 2, brick_w = 3 * brick_h;
    int row = y / brick_h;
    int col = (x + (row % 2) * brick_w / 2) % brick_w;
    if (y % brick_h == 0 || col == 0)
        return rgb(70, 65, 60);
    return add_noise(rgb(150, 120, 100), texture(x, y, 10));
}

/* Waves: a triangle wave whose period shrinks towards the horizon. */
static Rgb sea(int x, int y, int v) {
    Rgb c = blend(rgb(30, 90, 130), rgb(10, 30, 70), (v - SEA_TOP) * 256 / (FRAME - SEA_TOP));
    int period = 8 + (v - SEA_TOP) / 12;
    /* The jitter is shifted up by its amplitude so the phase never goes negative. */
    int phase = (x + (y * y) / 37 + 3 + texture(x / 4, y / 3, 3)) % (2 * period);
    int tri = phase < period ? phase : 2 * period - phase;
    return add_noise(c, tri * 30 / period - 15 + texture(x, y, 6));
}

/* A red hull (trapezoid), a white sail (triangle) and a chequered flag. */
static int boat(int u, int v, Rgb* out) {
    if (v >= 640 && v < 690) {
        int inset = (v - 640) / 2;
        if (u >= 300 + inset && u < 460 - inset) {
            *out = v < 648 ? rgb(240, 240, 240) : rgb(180, 30, 30);
            return 1;
        }
    }
    if (v >= 460 && v < 640 && u >= 380 && u < 380 + (v - 460) * 70 / 180) {
        *out = rgb(235, 232, 220);
        return 1;
    }
    if (v >= 430 && v < 460 && u >= 380 && u < 420) {
        *out = ((u / 8 + v / 8) % 2) ? rgb(20, 60, 200) : rgb(250, 250, 250);
        return 1;
    }
    if (v >= 430 && v < 640 && u >= 376 && u < 380) {
        *out = rgb(60, 40, 20);
        return 1;
    }
    return 0;
}

static Rgb pixel(const Scene* s, int x, int y) {
    int u = x * FRAME / s->width, v = y * FRAME / s->height;
    Rgb c;
    const Building* b;
    if (boat(u, v, &c))
        return c;
    if ((b = building_at(s, u, v)) != NULL)
        return building(b, x, y, u, v);
    if (v >= SEA_TOP)
        return sea(x, y, v);
    if (v >= QUAY_TOP)
        return quay(x, y, s);
    if (v >= hill_top(u))
        return hills(x, y, v);
    return sky(x, y, u, v, s);
}

static int parse_size(const char* arg, const char* what) {
    char* end;
    long n = strtol(arg, &end, 10);
    if (*end != '\0' || n < 8 || n > 8192) {
        fprintf(stderr, "gen_vigo: %s must be 8..8192, not '%s'\n", what, arg);
        exit(2);
    }
    return (int)n;
}

int main(int argc, char** argv) {
    Scene s;
    const char* path = "vigo.ppm";
    FILE* f;
    uint8_t* row;

    s.width = 352;
    s.height = 288;
    if (argc == 2 || argc > 4) {
        fprintf(stderr, "usage: gen_vigo [width height [output.ppm]]\n");
        return 2;
    }
    if (argc >= 3) {
        s.width = parse_size(argv[1], "width");
        s.height = parse_size(argv[2], "height");
    }
    if (argc == 4)
        path = argv[3];
    plan_buildings(&s);

    row = malloc((size_t)s.width * 3);
    if (row == NULL) {
        fprintf(stderr, "gen_vigo: out of memory\n");
        return 1;
    }
    f = fopen(path, "wb");
    if (f == NULL) {
        fprintf(stderr, "gen_vigo: cannot write %s\n", path);
        free(row);
        return 1;
    }
    fprintf(f, "P6\n# vigo harbour, drawn by gen_vigo\n%d %d\n255\n", s.width, s.height);
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) {
            Rgb c = pixel(&s, x, y);
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
        if (fwrite(row, 3, (size_t)s.width, f) != (size_t)s.width)
            break;
    }
    free(row);
    int failed = ferror(f);
    if (fclose(f) != 0 || failed) {
        fprintf(stderr, "gen_vigo: error writing %s\n", path);
        return 1;
    }
    return 0;
}
