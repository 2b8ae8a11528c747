/*
 * gen_dictionary: writes the word list of the perl workload.
 *
 *     gen_dictionary COUNT [SEED [OUTPUT]]
 *
 * Defaults: SEED 1995, OUTPUT "dictionary".  The file holds COUNT distinct
 * pronounceable pseudo-words, one a line, in byte order.  Each word is one to
 * three syllables (an optional onset, a vowel nucleus, an optional coda) drawn
 * from weighted tables, and is 2 to 8 letters long, the lengths a rack of
 * seven tiles and a blank can make.  The tables lean on the common letters,
 * as a real word list does, so that racks drawn from a tile bag find words.
 *
 * The generator is our own with a fixed seed, so the file is the same byte
 * for byte on every machine and never drifts with any package.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MIN_LEN 2
#define MAX_LEN 8
#define MAX_COUNT 1000000

/* A table entry is a piece of a word and its weight. */
typedef struct {
    const char *text;
    int weight;
} Piece;

static const Piece onsets[] = {
    {"", 14}, {"b", 4}, {"c", 4}, {"d", 5}, {"f", 3}, {"g", 4}, {"h", 3},
    {"j", 1}, {"k", 2}, {"l", 6}, {"m", 5}, {"n", 5}, {"p", 4}, {"r", 6},
    {"s", 7}, {"t", 7}, {"v", 2}, {"w", 2}, {"y", 1}, {"z", 1},
    {"bl", 1}, {"br", 1}, {"ch", 1}, {"cl", 1}, {"cr", 1}, {"dr", 1},
    {"fl", 1}, {"fr", 1}, {"gl", 1}, {"gr", 1}, {"pl", 1}, {"pr", 1},
    {"qu", 1}, {"sh", 1}, {"sl", 1}, {"sp", 1}, {"st", 2}, {"th", 1},
    {"tr", 2},
};

static const Piece nuclei[] = {
    {"a", 12}, {"e", 14}, {"i", 10}, {"o", 10}, {"u", 5}, {"ai", 1},
    {"ea", 2}, {"ee", 1}, {"io", 1}, {"oa", 1}, {"ou", 1}, {"y", 1},
};

static const Piece codas[] = {
    {"", 20}, {"n", 6}, {"r", 6}, {"s", 6}, {"t", 5}, {"l", 4}, {"d", 4},
    {"m", 2}, {"g", 1}, {"ng", 1}, {"nd", 1}, {"nt", 1}, {"st", 1},
    {"rt", 1}, {"ck", 1}, {"x", 1}, {"z", 1}, {"ke", 1}, {"te", 1},
};

static uint64_t rng_state;

/* xorshift64*: small, fast and the same everywhere */
static uint32_t next_random(void)
{
    rng_state ^= rng_state >> 12;
    rng_state ^= rng_state << 25;
    rng_state ^= rng_state >> 27;
    return (uint32_t)((rng_state * UINT64_C(2685821657736338717)) >> 32);
}

static const char *pick(const Piece *t, size_t n)
{
    int total = 0;
    for (size_t i = 0; i < n; i++)
        total += t[i].weight;
    int r = (int)(next_random() % (uint32_t)total);
    for (size_t i = 0; i < n; i++) {
        if (r < t[i].weight)
            return t[i].text;
        r -= t[i].weight;
    }
    return t[n - 1].text;
}

#define PICK(table) pick(table, sizeof table / sizeof table[0])

/* One word into buf; returns its length, or 0 when it came out too long or
 * too short and must be drawn again. */
static size_t make_word(char *buf)
{
    static const int syllable_weights[] = {3, 5, 2};   /* 1, 2, 3 syllables */
    int r = (int)(next_random() % 10);
    int syllables = r < syllable_weights[0] ? 1 : r < syllable_weights[0] + syllable_weights[1] ? 2 : 3;
    size_t len = 0;
    for (int s = 0; s < syllables; s++) {
        const char *parts[3] = {PICK(onsets), PICK(nuclei), PICK(codas)};
        /* Inside a word a cluster or a silent e would sit against the next
         * onset and read badly; those codas end words only. */
        if (s + 1 < syllables && strlen(parts[2]) > 1)
            parts[2] = "";
        for (int p = 0; p < 3; p++) {
            size_t l = strlen(parts[p]);
            if (len + l > MAX_LEN)
                return 0;
            memcpy(buf + len, parts[p], l);
            len += l;
        }
    }
    buf[len] = 0;
    return len >= MIN_LEN ? len : 0;
}

/* The set of words drawn so far: open addressing over fixed-size slots. */
typedef struct {
    char word[MAX_LEN + 1];
} Slot;

static uint32_t hash_word(const char *w)
{
    uint32_t h = 2166136261u;
    for (; *w; w++)
        h = (h ^ (unsigned char)*w) * 16777619u;
    return h;
}

static int compare_words(const void *a, const void *b)
{
    return strcmp(((const Slot *)a)->word, ((const Slot *)b)->word);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fputs("usage: gen_dictionary COUNT [SEED [OUTPUT]]\n", stderr);
        return 1;
    }
    char *end;
    long count = strtol(argv[1], &end, 10);
    if (*end || count < 1 || count > MAX_COUNT) {
        fprintf(stderr, "gen_dictionary: COUNT must be 1 to %d\n", MAX_COUNT);
        return 1;
    }
    unsigned long long seed = 1995;
    if (argc > 2) {
        seed = strtoull(argv[2], &end, 10);
        if (*end) {
            fputs("gen_dictionary: SEED must be a number\n", stderr);
            return 1;
        }
    }
    const char *output = argc > 3 ? argv[3] : "dictionary";
    rng_state = seed * UINT64_C(0x9E3779B97F4A7C15) + 1;
    if (rng_state == 0)
        rng_state = 1;

    size_t cap = 1;
    while (cap < (size_t)count * 2)
        cap *= 2;
    Slot *table = calloc(cap, sizeof *table);
    Slot *words = malloc((size_t)count * sizeof *words);
    if (!table || !words) {
        fputs("gen_dictionary: out of memory\n", stderr);
        return 1;
    }
    long have = 0;
    unsigned long misses = 0;
    while (have < count) {
        char w[MAX_LEN + 1];
        if (!make_word(w))
            continue;
        size_t k = hash_word(w) & (cap - 1);
        while (table[k].word[0] && strcmp(table[k].word, w) != 0)
            k = (k + 1) & (cap - 1);
        if (table[k].word[0]) {
            /* The tables can make only so many words; give up rather than
             * loop for ever on a count beyond that. */
            if (++misses > 100u * (unsigned long)count + 1000000u) {
                fprintf(stderr, "gen_dictionary: cannot find %ld distinct words\n", count);
                return 1;
            }
            continue;
        }
        strcpy(table[k].word, w);
        strcpy(words[have++].word, w);
    }
    qsort(words, (size_t)count, sizeof *words, compare_words);

    FILE *f = fopen(output, "w");
    if (!f) {
        fprintf(stderr, "gen_dictionary: cannot write %s\n", output);
        return 1;
    }
    for (long i = 0; i < count; i++)
        fprintf(f, "%s\n", words[i].word);
    if (fclose(f) != 0) {
        fprintf(stderr, "gen_dictionary: error writing %s\n", output);
        return 1;
    }
    free(table);
    free(words);
    return 0;
}
