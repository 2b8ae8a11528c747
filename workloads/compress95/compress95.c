/*
 * compress95: LZW compression and decompression of a text made in memory, in the manner of
 * Unix compress.
 *
 * Standard input holds one line, "size seed [maxbits]": how many bytes of text to compress in
 * all, the seed of the text generator, and the widest code (10..16, default 16). The text is
 * made in blocks of at most one mebibyte (a pass each, every pass with a seed of its own), so
 * that a large size means more passes rather than one huge buffer. Each pass generates its
 * text, compresses it, decompresses the result and compares it with the text.
 *
 * The compressed stream is the one Unix compress writes in block mode: the magic bytes, a
 * flags byte, then codes packed LSB first whose width grows from 9 bits as the string table
 * fills. Codes go out in groups of eight, so a group always ends on a byte boundary; when the
 * width changes or the table is cleared the current group is padded out to its full length,
 * and the decoder skips that padding by the same rule. Once the table is full it is frozen
 * and the compression ratio is watched every CHECK_GAP input bytes; when the ratio stops
 * improving the compressor sends the clear code and starts a new table.
 */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "crc32.h"

#define INIT_BITS 9
#define MIN_BITS 10 /* compress's own decoders widen a 9-bit table's codes to 10 bits anyway */
#define MAX_BITS 16
#define CLEAR_CODE 256
#define FIRST_CODE 257
#define CHECK_GAP 10000 /* input bytes between two looks at the ratio once the table is full */
#define BLOCK_MODE 0x80 /* flags byte: the stream may hold clear codes */
#define PASS_BYTES (1L << 20)
#define MAX_SIZE (64L << 20)

static int32_t max_code_of(int n_bits, int maxbits) {
    /* The widest codes may use the one extra value the table never reaches. */
    return n_bits == maxbits ? (int32_t)1 << maxbits : ((int32_t)1 << n_bits) - 1;
}

/* ---------------------------------------------------------------- the text generator */

/* splitmix64: every pass reseeds it, so a pass's text depends only on the seed and the pass. */
static uint64_t rng_state;

static uint64_t rng_next(void) {
    uint64_t z = (rng_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static uint32_t rng_below(uint32_t n) {
    return (uint32_t)((rng_next() >> 32) % n);
}

#define VOCABULARY 6000
#define MAX_WORD 16
#define LINE_WIDTH 72

typedef struct {
    char text[VOCABULARY][MAX_WORD + 1];
    uint8_t length[VOCABULARY];
    uint16_t follower[VOCABULARY];   /* the word that most often comes next */
    uint32_t cumulative[VOCABULARY]; /* running sum of the Zipf weights, by rank */
} Vocabulary;

static const char* const onsets[] = {"b",  "c",  "d",  "f",  "g",   "h",  "j",  "k",  "l",
                                     "m",  "n",  "p",  "r",  "s",   "t",  "v",  "w",  "y",
                                     "z",  "br", "ch", "cl", "cr",  "dr", "fl", "gr", "pl",
                                     "pr", "sh", "sl", "st", "str", "th", "tr", "wh", ""};
static const char* const nuclei[] = {"a", "e", "i", "o", "u", "ea", "ai", "ou", "io", "ee", "y"};
static const char* const codas[] = {"",  "",  "",   "",   "n",  "r",  "s",  "t",  "l",
                                    "m", "d", "ng", "st", "ck", "nd", "rt", "ss", "x"};

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

static void append(char* word, int* len, const char* part) {
    while (*part != '\0' && *len < MAX_WORD)
        word[(*len)++] = *part++;
}

/* Frequent words are short, as in any language: the syllable count grows with the rank. */
static void make_vocabulary(Vocabulary* v) {
    uint32_t total = 0;
    for (int r = 0; r < VOCABULARY; r++) {
        char* w = v->text[r];
        int len = 0;
        int syllables = 1 + (r >= 60) + (r >= 2000) + (int)rng_below(r < 20 ? 1 : 2);
        for (int s = 0; s < syllables; s++) {
            append(w, &len, onsets[rng_below(COUNT(onsets))]);
            append(w, &len, nuclei[rng_below(COUNT(nuclei))]);
            if (s == syllables - 1 || rng_below(5) == 0)
                append(w, &len, codas[rng_below(COUNT(codas))]);
        }
        w[len] = '\0';
        v->length[r] = (uint8_t)len;
        /* Followers favour the common words, so word pairs repeat as phrases do. */
        v->follower[r] =
            (uint16_t)(rng_below(4) == 0 ? rng_below(VOCABULARY) : 20 + rng_below(500));
        total += 1000000u / (uint32_t)(r + 1);
        v->cumulative[r] = total;
    }
}

static int zipf_word(const Vocabulary* v) {
    uint32_t x = rng_below(v->cumulative[VOCABULARY - 1]);
    int lo = 0, hi = VOCABULARY - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (v->cumulative[mid] > x)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

typedef struct {
    uint8_t* p;
    long len, cap;
    int column;
} Writer;

static void put_char(Writer* w, char c) {
    if (w->len < w->cap)
        w->p[w->len++] = (uint8_t)c;
    w->column = c == '\n' ? 0 : w->column + 1;
}

static void put_word(Writer* w, const char* s, int len) {
    if (w->column > 0 && w->column + 1 + len > LINE_WIDTH)
        put_char(w, '\n');
    else if (w->column > 0)
        put_char(w, ' ');
    for (int i = 0; i < len; i++)
        put_char(w, s[i]);
}

/* Sentences of Zipf-distributed words with phrase-like pairs, commas, the odd number and
 * quotation, wrapped at LINE_WIDTH columns and grouped in paragraphs. */
static void make_text(const Vocabulary* v, uint8_t* text, long size) {
    Writer w = {text, 0, size, 0};
    int previous = 0;
    while (w.len < size) {
        int sentences = 2 + (int)rng_below(6);
        for (int s = 0; s < sentences && w.len < size; s++) {
            int words = 4 + (int)rng_below(15);
            int quoted = rng_below(12) == 0;
            for (int k = 0; k < words && w.len < size; k++) {
                /* Room for an opening quotation mark and the longest word or number. */
                char word[MAX_WORD + 2];
                int len = 0;
                if (k == 0 && quoted)
                    word[len++] = '"';
                if (rng_below(40) == 0) {
                    len += snprintf(word + len, sizeof word - (size_t)len, "%u",
                                    rng_below(k == 0 ? 100 : 3000));
                } else {
                    int r = rng_below(5) == 0 ? v->follower[previous] : zipf_word(v);
                    memcpy(word + len, v->text[r], v->length[r]);
                    /* Capitals start a sentence, after the quotation mark if there is one. */
                    if (k == 0 && word[len] >= 'a' && word[len] <= 'z')
                        word[len] = (char)(word[len] - 'a' + 'A');
                    len += v->length[r];
                    previous = r;
                }
                put_word(&w, word, len);
                if (k + 1 < words && rng_below(9) == 0)
                    put_char(&w, rng_below(6) == 0 ? ';' : ',');
            }
            static const char ends[] = "......?!";
            put_char(&w, ends[rng_below(8)]);
            if (quoted)
                put_char(&w, '"');
        }
        put_char(&w, '\n');
        put_char(&w, '\n');
    }
}

/* ---------------------------------------------------------------- the compressor */

typedef struct {
    int maxbits, n_bits;
    int32_t maxcode, maxmaxcode, free_ent;
    int hsize, hshift;
    int32_t* htab;     /* (character << maxbits) + prefix code, or -1 for a free slot */
    uint16_t* codetab; /* the code of the string in the same slot */
    uint8_t* out;
    long out_len, out_cap;
    uint64_t acc; /* bits not yet written, LSB first */
    int acc_bits;
    int group; /* codes written in the current group of eight */
    long checkpoint, ratio;
    long codes, clears;
} Encoder;

static void put_byte(Encoder* e, uint8_t b) {
    if (e->out_len >= e->out_cap) {
        fprintf(stderr, "compress95: compressed stream overflows its buffer\n");
        exit(1);
    }
    e->out[e->out_len++] = b;
}

static void put_bits(Encoder* e, uint32_t bits, int n) {
    e->acc |= (uint64_t)bits << e->acc_bits;
    e->acc_bits += n;
    while (e->acc_bits >= 8) {
        put_byte(e, (uint8_t)e->acc);
        e->acc >>= 8;
        e->acc_bits -= 8;
    }
}

/* A group that ends early is padded to its full n_bits bytes, as the decoder expects. */
static void pad_group(Encoder* e) {
    if (e->group > 0)
        for (int k = e->group; k < 8; k++)
            put_bits(e, 0, e->n_bits);
    e->group = 0;
}

static void put_code(Encoder* e, int32_t code, int clearing) {
    put_bits(e, (uint32_t)code, e->n_bits);
    e->codes++;
    if (++e->group == 8)
        e->group = 0;
    if (clearing) {
        pad_group(e);
        e->n_bits = INIT_BITS;
        e->maxcode = max_code_of(e->n_bits, e->maxbits);
    } else if (e->free_ent > e->maxcode) {
        pad_group(e);
        e->n_bits++;
        e->maxcode = max_code_of(e->n_bits, e->maxbits);
    }
}

static void clear_table(Encoder* e) {
    for (int i = 0; i < e->hsize; i++)
        e->htab[i] = -1;
    e->free_ent = FIRST_CODE;
}

/* The table is full: keep it while the ratio (input over output, 8 fractional bits) still
 * improves, otherwise start over. */
static void check_ratio(Encoder* e, long in_count) {
    long rat;
    e->checkpoint = in_count + CHECK_GAP;
    if (in_count > 0x007FFFFFL) {
        long out = e->out_len >> 8;
        rat = out == 0 ? 0x7FFFFFFFL : in_count / out;
    } else {
        rat = (in_count << 8) / e->out_len;
    }
    if (rat > e->ratio) {
        e->ratio = rat;
        return;
    }
    e->ratio = 0;
    clear_table(e);
    e->clears++;
    put_code(e, CLEAR_CODE, 1);
}

static void encoder_init(Encoder* e, int maxbits, uint8_t* out, long out_cap) {
    static const int sizes[] = {5003, 9001, 18013, 35023, 69001}; /* primes, by maxbits 12..16 */
    memset(e, 0, sizeof *e);
    e->maxbits = maxbits;
    e->hsize = maxbits <= 12 ? sizes[0] : sizes[maxbits - 12];
    /* The first probe is (c << hshift) ^ prefix, which must stay below hsize. */
    e->hshift = 0;
    for (long f = e->hsize; f < 65536; f *= 2)
        e->hshift++;
    e->hshift = 8 - e->hshift;
    e->htab = malloc(sizeof(int32_t) * (size_t)e->hsize);
    e->codetab = malloc(sizeof(uint16_t) * (size_t)e->hsize);
    if (e->htab == NULL || e->codetab == NULL) {
        fprintf(stderr, "compress95: out of memory\n");
        exit(1);
    }
    e->n_bits = INIT_BITS;
    e->maxcode = max_code_of(INIT_BITS, maxbits);
    e->maxmaxcode = (int32_t)1 << maxbits;
    e->out = out;
    e->out_cap = out_cap;
    e->checkpoint = CHECK_GAP;
    clear_table(e);
}

static long compress(Encoder* e, const uint8_t* in, long n) {
    put_byte(e, 0x1F);
    put_byte(e, 0x9D);
    put_byte(e, (uint8_t)(e->maxbits | BLOCK_MODE));
    if (n == 0)
        return e->out_len;
    int32_t ent = in[0];
    for (long i = 1; i < n; i++) {
        int c = in[i];
        int32_t fcode = ((int32_t)c << e->maxbits) + ent;
        int h = (c << e->hshift) ^ ent;
        if (e->htab[h] == fcode) {
            ent = e->codetab[h];
            continue;
        }
        if (e->htab[h] >= 0) {
            /* Open addressing: step back by a displacement fixed for this start slot. */
            int disp = h == 0 ? 1 : e->hsize - h;
            int found = 0;
            do {
                h -= disp;
                if (h < 0)
                    h += e->hsize;
                if (e->htab[h] == fcode) {
                    found = 1;
                    break;
                }
            } while (e->htab[h] >= 0);
            if (found) {
                ent = e->codetab[h];
                continue;
            }
        }
        put_code(e, ent, 0);
        ent = c;
        if (e->free_ent < e->maxmaxcode) {
            e->codetab[h] = (uint16_t)e->free_ent++;
            e->htab[h] = fcode;
        } else if (i + 1 >= e->checkpoint) {
            check_ratio(e, i + 1);
        }
    }
    put_code(e, ent, 0);
    if (e->acc_bits > 0)
        put_byte(e, (uint8_t)e->acc);
    return e->out_len;
}

/* ---------------------------------------------------------------- the decompressor */

typedef struct {
    const uint8_t* in;
    long len, pos;
    int maxbits, n_bits;
    int32_t maxcode, maxmaxcode, free_ent;
    int clear_flg;
    const uint8_t* group; /* the group being read */
    int offset, size;     /* in bits; a code starts only below size */
    uint16_t prefix[1 << MAX_BITS];
    uint8_t suffix[1 << MAX_BITS];
    uint8_t stack[1 << MAX_BITS];
} Decoder;

/* The next code, or -1 at the end of the stream. A new group is read when the current one is
 * used up, and also when the width changes or after a clear code, whose groups were padded. */
static int32_t get_code(Decoder* d) {
    if (d->clear_flg || d->offset >= d->size || d->free_ent > d->maxcode) {
        if (d->free_ent > d->maxcode) {
            d->n_bits++;
            d->maxcode = max_code_of(d->n_bits, d->maxbits);
        }
        if (d->clear_flg) {
            d->n_bits = INIT_BITS;
            d->maxcode = max_code_of(INIT_BITS, d->maxbits);
            d->clear_flg = 0;
        }
        long avail = d->len - d->pos;
        if (avail > d->n_bits)
            avail = d->n_bits;
        if (avail <= 0)
            return -1;
        d->group = d->in + d->pos;
        d->pos += avail;
        d->offset = 0;
        d->size = (int)(avail << 3) - (d->n_bits - 1);
        if (d->offset >= d->size)
            return -1;
    }
    int byte = d->offset >> 3, shift = d->offset & 7;
    uint32_t bits = 0;
    for (int k = 0; 8 * k < shift + d->n_bits; k++)
        bits |= (uint32_t)d->group[byte + k] << (8 * k);
    d->offset += d->n_bits;
    return (int32_t)((bits >> shift) & (((uint32_t)1 << d->n_bits) - 1));
}

static void corrupt(const char* why) {
    fprintf(stderr, "compress95: corrupt compressed stream: %s\n", why);
    exit(1);
}

static long decompress(Decoder* d, const uint8_t* in, long len, uint8_t* out, long cap) {
    long n = 0;
    if (len < 3 || in[0] != 0x1F || in[1] != 0x9D)
        corrupt("bad magic");
    d->in = in;
    d->len = len;
    d->pos = 3;
    d->maxbits = in[2] & 0x1F;
    if (!(in[2] & BLOCK_MODE) || d->maxbits < MIN_BITS || d->maxbits > MAX_BITS)
        corrupt("bad flags");
    d->n_bits = INIT_BITS;
    d->maxcode = max_code_of(INIT_BITS, d->maxbits);
    d->maxmaxcode = (int32_t)1 << d->maxbits;
    d->free_ent = FIRST_CODE;
    d->clear_flg = 0;
    d->offset = d->size = 0;
    for (int c = 0; c < 256; c++) {
        d->prefix[c] = 0;
        d->suffix[c] = (uint8_t)c;
    }
    int32_t old = get_code(d);
    if (old == -1)
        return 0;
    if (old > 255)
        corrupt("first code is not a literal");
    int fin = old;
    out[n++] = (uint8_t)fin;
    int32_t code;
    while ((code = get_code(d)) > -1) {
        if (code == CLEAR_CODE) {
            /* The next code adds entry 256 (never used) and the one after it entry 257. */
            d->clear_flg = 1;
            d->free_ent = FIRST_CODE - 1;
            if ((code = get_code(d)) == -1)
                break;
        }
        int32_t incode = code;
        int sp = 0;
        if (code > d->free_ent)
            corrupt("code beyond the table");
        if (code == d->free_ent) {
            /* The string being defined by this very code: previous string + its first byte. */
            d->stack[sp++] = (uint8_t)fin;
            code = old;
        }
        while (code >= 256) {
            d->stack[sp++] = d->suffix[code];
            code = d->prefix[code];
        }
        fin = d->suffix[code];
        d->stack[sp++] = (uint8_t)fin;
        if (n + sp > cap)
            corrupt("more output than the original");
        while (sp > 0)
            out[n++] = d->stack[--sp];
        if (d->free_ent < d->maxmaxcode) {
            d->prefix[d->free_ent] = (uint16_t)old;
            d->suffix[d->free_ent] = (uint8_t)fin;
            d->free_ent++;
        }
        old = incode;
    }
    return n;
}

/* ---------------------------------------------------------------- driver */

static void print_ratio(const char* label, long num, long den) {
    /* Integer arithmetic, so every machine prints the same digits. */
    uint64_t r = den > 0 ? ((uint64_t)num * 10000 + (uint64_t)den / 2) / (uint64_t)den : 0;
    printf("%s %" PRIu64 ".%02" PRIu64 "%%", label, r / 100, r % 100);
}

int main(void) {
    long size;
    unsigned long seed;
    int maxbits = MAX_BITS;
    char line[256];

    if (fgets(line, sizeof line, stdin) == NULL) {
        fprintf(stderr, "compress95: expected \"size seed [maxbits]\" on standard input\n");
        return 1;
    }
    int fields = sscanf(line, "%ld %lu %d", &size, &seed, &maxbits);
    if (fields < 2 || size < 1 || size > MAX_SIZE || maxbits < MIN_BITS || maxbits > MAX_BITS) {
        fprintf(stderr,
                "compress95: bad input line (want \"size seed [maxbits]\", size 1..%ld, "
                "maxbits %d..%d)\n",
                MAX_SIZE, MIN_BITS, MAX_BITS);
        return 1;
    }
    crc_init();

    long pass_cap = size < PASS_BYTES ? size : PASS_BYTES;
    long out_cap = 2 * pass_cap + 2 * MAX_BITS * (pass_cap / CHECK_GAP + MAX_BITS + 2) + 16;
    uint8_t* text = malloc((size_t)pass_cap);
    uint8_t* packed = malloc((size_t)out_cap);
    uint8_t* restored = malloc((size_t)pass_cap);
    Vocabulary* vocabulary = malloc(sizeof *vocabulary);
    Decoder* decoder = malloc(sizeof *decoder);
    if (text == NULL || packed == NULL || restored == NULL || vocabulary == NULL ||
        decoder == NULL) {
        fprintf(stderr, "compress95: out of memory\n");
        return 1;
    }

    int passes = (int)((size + PASS_BYTES - 1) / PASS_BYTES);
    printf("compress95: %ld bytes of text in %d pass%s, seed %lu, codes of 9 to %d bits\n", size,
           passes, passes == 1 ? "" : "es", seed, maxbits);
    long total_in = 0, total_out = 0;
    uint32_t stream_crc = 0;
    int ok = 1;
    for (int pass = 0; pass < passes; pass++) {
        long n = size - total_in < PASS_BYTES ? size - total_in : PASS_BYTES;
        rng_state = (uint64_t)seed * 0x100000001B3ull + (uint64_t)pass;
        memset(vocabulary, 0, sizeof *vocabulary);
        make_vocabulary(vocabulary);
        make_text(vocabulary, text, n);

        Encoder e;
        encoder_init(&e, maxbits, packed, out_cap);
        long packed_len = compress(&e, text, n);
        long restored_len = decompress(decoder, packed, packed_len, restored, pass_cap);
        int same = restored_len == n && memcmp(restored, text, (size_t)n) == 0;
        ok = ok && same;

        uint32_t crc = crc32_of(packed, (size_t)packed_len);
        stream_crc = stream_crc * 31u + crc;
        printf("pass %d: text %ld bytes (crc %08" PRIx32 "), compressed %ld bytes,", pass + 1, n,
               crc32_of(text, (size_t)n), packed_len);
        print_ratio("", packed_len, n);
        printf(", %ld codes, %ld clears, crc %08" PRIx32 ", %s\n", e.codes, e.clears, crc,
               same ? "round trip ok" : "ROUND TRIP FAILED");
        total_in += n;
        total_out += packed_len;
        free(e.htab);
        free(e.codetab);
    }
    printf("total: text %ld bytes, compressed %ld bytes,", total_in, total_out);
    print_ratio(" ratio", total_out, total_in);
    uint64_t bits = total_in > 0
                        ? ((uint64_t)total_out * 8000 + (uint64_t)total_in / 2) / (uint64_t)total_in
                        : 0;
    printf(", %" PRIu64 ".%03" PRIu64 " bits per character, stream checksum %08" PRIx32 "\n",
           bits / 1000, bits % 1000, stream_crc);
    printf("%s\n", ok ? "round trip ok" : "round trip FAILED");
    free(text);
    free(packed);
    free(restored);
    free(vocabulary);
    free(decoder);
    return ok ? 0 : 1;
}
