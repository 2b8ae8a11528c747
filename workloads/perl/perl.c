/*
 * perl: an interpreter for a small dynamic scripting language, in the manner
 * of the classic text-processing interpreters: the script is lexed, parsed
 * into a tree and the tree is walked.
 *
 *     perl SCRIPT [words ignored ...]
 *
 * The language
 *   values      undef, integers (64-bit, wrapping), strings, lists, hash
 *               tables and file handles.  Lists and hashes are shared by
 *               reference: `my b = a;` makes b name the same list as a.
 *   variables   `my name = expr;`.  Inside a subroutine `my` makes a local
 *               that lives until the end of its block; at the top level every
 *               variable is global and may be used by any subroutine.
 *   literals    123  "text\n\t\"\\"  'text'  [a, b, c]  {key => value, ...}
 *   operators   (loosest first)  = += -= *= .=   ?:   || or   && and
 *               == != eq ne   < <= > >= lt le gt ge   + - . (concatenation)
 *               * / %   ! not -(unary)   list[i]  hash{key}  name(args)
 *   statements  if (c) {..} elsif (c) {..} else {..}   while (c) {..}
 *               foreach my v (list) {..}   last;  next;  return expr;
 *               print expr, expr, ...;   sub name(a, b) {..}   expr;
 *   builtins    strings: length(s) substr(s, start[, n]) chars(s) split(sep, s)
 *                 join(sep, list) index(s, t) uc lc ord chr int str
 *                 format(fmt, ...) with %d %s, '-', '0' and a width
 *               lists: push(l, v...) pop shift size(l) sort (by bytes) nsort
 *                 (by number) reverse range(a, b) (a to b-1); l[-1] is the last
 *               hashes: h{k} exists(h, k) delete(h, k) keys(h) (in insertion
 *                 order) size(h)
 *               input: readline() (standard input) readline(fh) open(name)
 *                 close(fh); a line comes without its newline, end of file
 *                 gives undef, and open gives undef for a file it cannot read
 *               other: defined(v) die(message...) abs min max
 *   comments    from # to the end of the line.
 *
 * Memory is managed by reference counting, so a long run holds only what the
 * script still reaches (a list or hash made to hold itself is never freed;
 * scrabbl.pl makes none).  A parse or runtime error prints "SCRIPT:LINE: ..."
 * on standard error and exits with status 1; so does die().
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ------------------------------------------------------------------ */
/* Errors                                                               */

static const char *script_name = "script";

static void fail_at(int line, const char *kind, const char *fmt, ...)
    __attribute__((noreturn, format(printf, 3, 4)));

static void fail_at(int line, const char *kind, const char *fmt, ...)
{
    va_list ap;
    fflush(stdout);
    fprintf(stderr, "%s:%d: %s: ", script_name, line, kind);
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    exit(1);
}

/* The builtins, the calls and the assignments stay out of line: inlined,
 * their locals would swell eval's frame, which every node pays for. */
#define OUT_OF_LINE __attribute__((noinline))

#define parse_error(line, ...) fail_at((line), "parse error", __VA_ARGS__)
#define runtime_error(line, ...) fail_at((line), "runtime error", __VA_ARGS__)

static void *xmalloc(size_t n)
{
    void *p = malloc(n ? n : 1);
    if (!p) {
        fputs("perl: out of memory\n", stderr);
        exit(1);
    }
    return p;
}

static void *xrealloc(void *p, size_t n)
{
    p = realloc(p, n ? n : 1);
    if (!p) {
        fputs("perl: out of memory\n", stderr);
        exit(1);
    }
    return p;
}

/* ------------------------------------------------------------------ */
/* Values                                                               */

enum { T_UNDEF, T_NUM, T_STR, T_LIST, T_HASH, T_FILE };

typedef struct Value {
    int t;
    union {
        int64_t n;
        void *p;
    } u;
} Value;

/* Every heap object starts with its reference count. */
typedef struct Obj {
    int32_t refs;
} Obj;

typedef struct Str {
    int32_t refs;
    uint32_t hash;              /* 0 until first needed */
    size_t len;
    char s[];                   /* NUL-terminated for convenience */
} Str;

typedef struct List {
    int32_t refs;
    size_t len, cap;
    Value *items;
} List;

typedef struct HEnt {
    Str *key;                   /* NULL once deleted */
    uint32_t hash;
    Value val;
} HEnt;

/* Entries are kept in insertion order, so keys() is deterministic and reads
 * naturally; an open-addressing index of entry numbers finds them. */
typedef struct Hash {
    int32_t refs;
    size_t used, live, ecap;    /* entries in use (with deleted), live, room */
    HEnt *ent;
    int32_t *idx;               /* -1 empty, -2 deleted, else entry number */
    size_t icap;                /* power of two */
} Hash;

typedef struct FileH {
    int32_t refs;
    FILE *fp;
} FileH;

/* Objects that are never freed (the empty string, the one-letter strings)
 * start with a count so large that the script can never bring it to zero. */
#define IMMORTAL (1 << 30)

static const Value UNDEF = {T_UNDEF, {0}};

static inline Value num_val(int64_t n)
{
    Value v;
    v.t = T_NUM;
    v.u.n = n;
    return v;
}

static inline Value obj_val(int t, void *p)
{
    Value v;
    v.t = t;
    v.u.p = p;
    return v;
}

static void free_obj(Value v);

static inline void retain(Value v)
{
    if (v.t >= T_STR)
        ((Obj *)v.u.p)->refs++;
}

static inline void release(Value v)
{
    if (v.t >= T_STR && --((Obj *)v.u.p)->refs == 0)
        free_obj(v);
}

/* --- strings --- */

static Str *empty_str;
static Str *char_str[256];

static Str *str_alloc(size_t len)
{
    Str *s = xmalloc(sizeof(Str) + len + 1);
    s->refs = 1;
    s->hash = 0;
    s->len = len;
    s->s[len] = 0;
    return s;
}

static Str *str_new(const char *p, size_t len)
{
    if (len == 0) {
        empty_str->refs++;
        return empty_str;
    }
    if (len == 1) {
        Str *c = char_str[(unsigned char)p[0]];
        c->refs++;
        return c;
    }
    Str *s = str_alloc(len);
    memcpy(s->s, p, len);
    return s;
}

static void init_strings(void)
{
    empty_str = str_alloc(0);
    empty_str->refs = IMMORTAL;
    for (int i = 0; i < 256; i++) {
        char_str[i] = str_alloc(1);
        char_str[i]->s[0] = (char)i;
        char_str[i]->refs = IMMORTAL;
    }
}

static uint32_t str_hash(Str *s)
{
    if (s->hash == 0) {
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < s->len; i++) {
            h ^= (unsigned char)s->s[i];
            h *= 16777619u;
        }
        s->hash = h ? h : 1;
    }
    return s->hash;
}

static int str_cmp(const Str *a, const Str *b)
{
    size_t n = a->len < b->len ? a->len : b->len;
    int c = memcmp(a->s, b->s, n);
    if (c)
        return c;
    return a->len < b->len ? -1 : a->len > b->len;
}

static Str *num_to_str(int64_t n)
{
    char buf[24];
    char *p = buf + sizeof buf;
    uint64_t u = n < 0 ? 0 - (uint64_t)n : (uint64_t)n;
    do {
        *--p = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        *--p = '-';
    return str_new(p, (size_t)(buf + sizeof buf - p));
}

/* What a value is, for messages: "a list used as a number". */
static const char *type_name(int t)
{
    switch (t) {
    case T_UNDEF: return "undef";
    case T_NUM: return "a number";
    case T_STR: return "a string";
    case T_LIST: return "a list";
    case T_HASH: return "a hash";
    default: return "a file handle";
    }
}

/* A value as a string, borrowed: *tmp receives a new string to release
 * afterwards when one had to be made. */
static Str *as_str_slow(Value v, Str **tmp, int line)
{
    switch (v.t) {
    case T_STR:
        return v.u.p;
    case T_NUM:
        return *tmp = num_to_str(v.u.n);
    case T_UNDEF:
        return empty_str;
    default:
        runtime_error(line, "%s used as a string", type_name(v.t));
    }
}

static inline Str *as_str(Value v, Str **tmp, int line)
{
    *tmp = NULL;
    if (v.t == T_STR)
        return v.u.p;
    return as_str_slow(v, tmp, line);
}

static Str *to_str_owned(Value v, int line)
{
    Str *tmp;
    Str *s = as_str(v, &tmp, line);
    if (!tmp)
        s->refs++;
    return s;
}

static int64_t str_to_num(const Str *s)
{
    const char *p = s->s, *end = s->s + s->len;
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    int neg = 0;
    if (p < end && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    uint64_t u = 0;
    while (p < end && *p >= '0' && *p <= '9')
        u = u * 10 + (uint64_t)(*p++ - '0');
    return (int64_t)(neg ? 0 - u : u);
}

static inline int64_t as_num(Value v, int line)
{
    if (v.t == T_NUM)
        return v.u.n;
    if (v.t == T_STR)
        return str_to_num(v.u.p);
    if (v.t == T_UNDEF)
        return 0;
    runtime_error(line, "%s used as a number", type_name(v.t));
}

static int truthy(Value v)
{
    switch (v.t) {
    case T_UNDEF:
        return 0;
    case T_NUM:
        return v.u.n != 0;
    case T_STR: {
        Str *s = v.u.p;
        return !(s->len == 0 || (s->len == 1 && s->s[0] == '0'));
    }
    default:
        return 1;
    }
}

/* --- lists --- */

static List *list_new(size_t cap)
{
    List *l = xmalloc(sizeof *l);
    l->refs = 1;
    l->len = 0;
    l->cap = cap;
    l->items = cap ? xmalloc(cap * sizeof(Value)) : NULL;
    return l;
}

static void list_reserve(List *l, size_t n)
{
    if (n > l->cap) {
        size_t c = l->cap ? l->cap * 2 : 4;
        while (c < n)
            c *= 2;
        l->items = xrealloc(l->items, c * sizeof(Value));
        l->cap = c;
    }
}

/* Takes over the caller's reference to v. */
static void list_push(List *l, Value v)
{
    if (l->len == l->cap)
        list_reserve(l, l->len + 1);
    l->items[l->len++] = v;
}

/* --- hashes --- */

static Hash *hash_new(void)
{
    Hash *h = xmalloc(sizeof *h);
    h->refs = 1;
    h->used = h->live = 0;
    h->ecap = 4;
    h->icap = 8;
    h->ent = xmalloc(h->ecap * sizeof(HEnt));
    h->idx = xmalloc(h->icap * sizeof(int32_t));
    for (size_t i = 0; i < h->icap; i++)
        h->idx[i] = -1;
    return h;
}

/* Drop deleted entries and rebuild the index with room for growth. */
static void hash_rebuild(Hash *h)
{
    size_t j = 0;
    for (size_t i = 0; i < h->used; i++)
        if (h->ent[i].key)
            h->ent[j++] = h->ent[i];
    h->used = j;
    size_t icap = 8;
    while (icap < 4 * (h->live + 1))
        icap *= 2;
    if (icap > ((size_t)1 << 30))
        runtime_error(0, "hash table too large");
    free(h->idx);
    h->icap = icap;
    h->idx = xmalloc(icap * sizeof(int32_t));
    for (size_t i = 0; i < icap; i++)
        h->idx[i] = -1;
    h->ecap = icap / 2;
    h->ent = xrealloc(h->ent, h->ecap * sizeof(HEnt));
    for (size_t i = 0; i < h->used; i++) {
        size_t k = h->ent[i].hash & (icap - 1);
        while (h->idx[k] != -1)
            k = (k + 1) & (icap - 1);
        h->idx[k] = (int32_t)i;
    }
}

/* The index slot holding key, or -1. */
static long hash_find_slot(const Hash *h, Str *key)
{
    uint32_t hv = str_hash(key);
    size_t mask = h->icap - 1;
    for (size_t k = hv & mask;; k = (k + 1) & mask) {
        int32_t e = h->idx[k];
        if (e == -1)
            return -1;
        if (e >= 0) {
            const HEnt *en = &h->ent[e];
            if (en->hash == hv && en->key->len == key->len &&
                memcmp(en->key->s, key->s, key->len) == 0)
                return (long)k;
        }
    }
}

static Value *hash_get(const Hash *h, Str *key)
{
    long k = hash_find_slot(h, key);
    return k < 0 ? NULL : &h->ent[h->idx[k]].val;
}

/* The value cell for key, made (undef) if absent.  The pointer is good until
 * the next insertion into this hash. */
static Value *hash_cell(Hash *h, Str *key)
{
    Value *v = hash_get(h, key);
    if (v)
        return v;
    if (h->used + 1 > h->icap / 2)
        hash_rebuild(h);
    uint32_t hv = str_hash(key);
    size_t mask = h->icap - 1;
    size_t k = hv & mask;
    while (h->idx[k] >= 0)
        k = (k + 1) & mask;
    HEnt *en = &h->ent[h->used];
    h->idx[k] = (int32_t)h->used++;
    h->live++;
    key->refs++;
    en->key = key;
    en->hash = hv;
    en->val = UNDEF;
    return &en->val;
}

static int hash_delete(Hash *h, Str *key)
{
    long k = hash_find_slot(h, key);
    if (k < 0)
        return 0;
    HEnt *en = &h->ent[h->idx[k]];
    h->idx[k] = -2;
    Str *oldkey = en->key;
    Value oldval = en->val;
    en->key = NULL;
    en->val = UNDEF;
    h->live--;
    release(obj_val(T_STR, oldkey));
    release(oldval);
    return 1;
}

static void free_obj(Value v)
{
    switch (v.t) {
    case T_STR:
        free(v.u.p);
        break;
    case T_LIST: {
        List *l = v.u.p;
        for (size_t i = 0; i < l->len; i++)
            release(l->items[i]);
        free(l->items);
        free(l);
        break;
    }
    case T_HASH: {
        Hash *h = v.u.p;
        for (size_t i = 0; i < h->used; i++)
            if (h->ent[i].key) {
                release(obj_val(T_STR, h->ent[i].key));
                release(h->ent[i].val);
            }
        free(h->ent);
        free(h->idx);
        free(h);
        break;
    }
    case T_FILE: {
        FileH *f = v.u.p;
        if (f->fp)
            fclose(f->fp);
        free(f);
        break;
    }
    }
}

/* ------------------------------------------------------------------ */
/* Lexer                                                                */

enum {
    K_EOF, K_NUM, K_STR, K_IDENT,
    K_LP, K_RP, K_LB, K_RB, K_LC, K_RC, K_COMMA, K_SEMI, K_ARROW, K_QUEST,
    K_COLON,
    K_ASSIGN, K_PLUSEQ, K_MINUSEQ, K_STAREQ, K_DOTEQ,
    K_PLUS, K_MINUS, K_STAR, K_SLASH, K_PERCENT, K_DOT,
    K_EQ, K_NE, K_LT, K_LE, K_GT, K_GE, K_ANDAND, K_OROR, K_BANG,
    /* keywords */
    K_SEQ, K_SNE, K_SLT, K_SLE, K_SGT, K_SGE, K_AND, K_OR, K_NOT,
    K_MY, K_SUB, K_IF, K_ELSIF, K_ELSE, K_WHILE, K_FOREACH, K_FOR,
    K_RETURN, K_LAST, K_NEXT, K_PRINT, K_UNDEF,
    K_COUNT
};

static const char *const keywords[] = {
    "eq", "ne", "lt", "le", "gt", "ge", "and", "or", "not",
    "my", "sub", "if", "elsif", "else", "while", "foreach", "for",
    "return", "last", "next", "print", "undef",
};

static const char *const token_names[K_COUNT] = {
    "end of script", "number", "string", "name",
    "'('", "')'", "'['", "']'", "'{'", "'}'", "','", "';'", "'=>'", "'?'",
    "':'",
    "'='", "'+='", "'-='", "'*='", "'.='",
    "'+'", "'-'", "'*'", "'/'", "'%'", "'.'",
    "'=='", "'!='", "'<'", "'<='", "'>'", "'>='", "'&&'", "'||'", "'!'",
    "'eq'", "'ne'", "'lt'", "'le'", "'gt'", "'ge'", "'and'", "'or'", "'not'",
    "'my'", "'sub'", "'if'", "'elsif'", "'else'", "'while'", "'foreach'",
    "'for'", "'return'", "'last'", "'next'", "'print'", "'undef'",
};

_Static_assert(sizeof keywords / sizeof keywords[0] == K_COUNT - K_SEQ,
               "one keyword for each keyword token");

typedef struct Token {
    int kind;
    int line;
    int64_t num;
    Str *str;                   /* string literals */
    const char *text;           /* names: points into the source */
    size_t len;
} Token;

static Token *toks;
static size_t ntoks, tokcap;

static void add_token(Token t)
{
    if (ntoks == tokcap) {
        tokcap = tokcap ? tokcap * 2 : 256;
        toks = xrealloc(toks, tokcap * sizeof(Token));
    }
    toks[ntoks++] = t;
}

static int is_name_start(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

static int is_name_char(int c)
{
    return is_name_start(c) || (c >= '0' && c <= '9');
}

static void lex(const char *src, size_t n)
{
    size_t i = 0;
    int line = 1;
    char *buf = xmalloc(n + 1);  /* decoded string literals, never longer */
    while (i < n) {
        char c = src[i];
        if (c == '\n') {
            line++;
            i++;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        if (c == '#') {
            while (i < n && src[i] != '\n')
                i++;
            continue;
        }
        Token t;
        memset(&t, 0, sizeof t);
        t.line = line;
        if (c >= '0' && c <= '9') {
            uint64_t u = 0;
            while (i < n && src[i] >= '0' && src[i] <= '9') {
                uint64_t d = (uint64_t)(src[i] - '0');
                if (u > (UINT64_C(9223372036854775807) - d) / 10)
                    parse_error(line, "number too large");
                u = u * 10 + d;
                i++;
            }
            if (i < n && is_name_char(src[i]))
                parse_error(line, "bad number");
            t.kind = K_NUM;
            t.num = (int64_t)u;
            add_token(t);
            continue;
        }
        if (is_name_start(c)) {
            size_t s = i;
            while (i < n && is_name_char(src[i]))
                i++;
            t.kind = K_IDENT;
            t.text = src + s;
            t.len = i - s;
            for (size_t k = 0; k < sizeof keywords / sizeof keywords[0]; k++)
                if (strlen(keywords[k]) == t.len &&
                    memcmp(keywords[k], t.text, t.len) == 0) {
                    t.kind = K_SEQ + (int)k;
                    break;
                }
            add_token(t);
            continue;
        }
        if (c == '"' || c == '\'') {
            char q = c;
            size_t len = 0;
            int start_line = line;
            i++;
            for (;;) {
                if (i >= n)
                    parse_error(start_line, "unterminated string");
                char d = src[i++];
                if (d == q)
                    break;
                if (d == '\n')
                    line++;
                if (d == '\\' && i < n) {
                    char e = src[i++];
                    if (q == '\'') {
                        if (e != '\'' && e != '\\')
                            buf[len++] = '\\';
                        if (e == '\n')
                            line++;
                        buf[len++] = e;
                        continue;
                    }
                    switch (e) {
                    case 'n': d = '\n'; break;
                    case 't': d = '\t'; break;
                    case 'r': d = '\r'; break;
                    case '0': d = '\0'; break;
                    case '\\': case '"': case '\'': d = e; break;
                    default:
                        parse_error(line, "unknown escape '\\%c' in string", e);
                    }
                }
                buf[len++] = d;
            }
            t.kind = K_STR;
            t.str = str_new(buf, len);
            add_token(t);
            continue;
        }
        char c2 = i + 1 < n ? src[i + 1] : 0;
        int k2 = -1, k1 = -1;
        switch (c) {
        case '(': k1 = K_LP; break;
        case ')': k1 = K_RP; break;
        case '[': k1 = K_LB; break;
        case ']': k1 = K_RB; break;
        case '{': k1 = K_LC; break;
        case '}': k1 = K_RC; break;
        case ',': k1 = K_COMMA; break;
        case ';': k1 = K_SEMI; break;
        case '?': k1 = K_QUEST; break;
        case ':': k1 = K_COLON; break;
        case '%': k1 = K_PERCENT; break;
        case '/': k1 = K_SLASH; break;
        case '=': k2 = c2 == '=' ? K_EQ : c2 == '>' ? K_ARROW : -1; k1 = K_ASSIGN; break;
        case '+': k2 = c2 == '=' ? K_PLUSEQ : -1; k1 = K_PLUS; break;
        case '-': k2 = c2 == '=' ? K_MINUSEQ : -1; k1 = K_MINUS; break;
        case '*': k2 = c2 == '=' ? K_STAREQ : -1; k1 = K_STAR; break;
        case '.': k2 = c2 == '=' ? K_DOTEQ : -1; k1 = K_DOT; break;
        case '!': k2 = c2 == '=' ? K_NE : -1; k1 = K_BANG; break;
        case '<': k2 = c2 == '=' ? K_LE : -1; k1 = K_LT; break;
        case '>': k2 = c2 == '=' ? K_GE : -1; k1 = K_GT; break;
        case '&': k2 = c2 == '&' ? K_ANDAND : -1; break;
        case '|': k2 = c2 == '|' ? K_OROR : -1; break;
        }
        if (k2 >= 0) {
            t.kind = k2;
            i += 2;
        } else if (k1 >= 0) {
            t.kind = k1;
            i++;
        } else if (c >= 32 && c < 127) {
            parse_error(line, "unexpected character '%c'", c);
        } else {
            parse_error(line, "unexpected byte 0x%02x", (unsigned char)c);
        }
        add_token(t);
    }
    free(buf);
    Token e;
    memset(&e, 0, sizeof e);
    e.kind = K_EOF;
    e.line = line;
    add_token(e);
}

/* ------------------------------------------------------------------ */
/* Syntax tree                                                          */

enum {
    /* expressions */
    N_CONST, N_LVAR, N_GVAR, N_LISTLIT, N_HASHLIT, N_INDEX, N_HGET,
    N_CALL, N_BUILTIN, N_ASSIGN, N_AND, N_OR, N_NOT, N_NEG, N_COND,
    N_ADD, N_SUB, N_MUL, N_DIV, N_MOD, N_CAT,
    N_NEQ, N_NNE, N_NLT, N_NLE, N_NGT, N_NGE,
    N_SEQ, N_SNE, N_SLT, N_SLE, N_SGT, N_SGE,
    /* statements */
    N_BLOCK, N_EXPR, N_MY, N_IF, N_WHILE, N_FOREACH, N_RETURN, N_LAST,
    N_NEXT, N_PRINT, N_NOP
};

typedef struct Node {
    int kind;
    int line;
    int op;                     /* assignment: K_ASSIGN etc.; builtin id */
    int slot;                   /* variable slot, subroutine number */
    int global;                 /* N_MY, N_FOREACH: the variable is global */
    struct Node *a, *b, *c;
    struct Node **list;
    int nlist;
    Value val;                  /* N_CONST */
} Node;

static Node **all_nodes;
static size_t nnodes, nodecap;

static Node *node(int kind, int line)
{
    Node *n = xmalloc(sizeof *n);
    memset(n, 0, sizeof *n);
    n->kind = kind;
    n->line = line;
    n->val = UNDEF;
    if (nnodes == nodecap) {
        nodecap = nodecap ? nodecap * 2 : 256;
        all_nodes = xrealloc(all_nodes, nodecap * sizeof(Node *));
    }
    all_nodes[nnodes++] = n;
    return n;
}

static void node_add(Node *n, Node *kid)
{
    if ((n->nlist & (n->nlist - 1)) == 0)       /* 0, 1, 2, 4, ...: grow */
        n->list = xrealloc(n->list, (size_t)(n->nlist ? n->nlist * 2 : 1) * sizeof(Node *));
    n->list[n->nlist++] = kid;
}

/* ------------------------------------------------------------------ */
/* Builtins                                                             */

enum {
    B_LENGTH, B_SUBSTR, B_CHARS, B_SPLIT, B_JOIN, B_INDEX, B_UC, B_LC,
    B_ORD, B_CHR, B_FORMAT, B_INT, B_STR, B_SORT, B_NSORT, B_REVERSE,
    B_PUSH, B_POP, B_SHIFT, B_SIZE, B_RANGE, B_EXISTS, B_DELETE, B_KEYS,
    B_DEFINED, B_READLINE, B_OPEN, B_CLOSE, B_DIE, B_ABS, B_MIN, B_MAX
};

#define MAX_ARGS 16

static const struct {
    const char *name;
    int min, max;
} builtins[] = {
    [B_LENGTH] = {"length", 1, 1},   [B_SUBSTR] = {"substr", 2, 3},
    [B_CHARS] = {"chars", 1, 1},     [B_SPLIT] = {"split", 2, 2},
    [B_JOIN] = {"join", 2, 2},       [B_INDEX] = {"index", 2, 2},
    [B_UC] = {"uc", 1, 1},           [B_LC] = {"lc", 1, 1},
    [B_ORD] = {"ord", 1, 1},         [B_CHR] = {"chr", 1, 1},
    [B_FORMAT] = {"format", 1, MAX_ARGS},
    [B_INT] = {"int", 1, 1},         [B_STR] = {"str", 1, 1},
    [B_SORT] = {"sort", 1, 1},       [B_NSORT] = {"nsort", 1, 1},
    [B_REVERSE] = {"reverse", 1, 1}, [B_PUSH] = {"push", 2, MAX_ARGS},
    [B_POP] = {"pop", 1, 1},         [B_SHIFT] = {"shift", 1, 1},
    [B_SIZE] = {"size", 1, 1},       [B_RANGE] = {"range", 2, 2},
    [B_EXISTS] = {"exists", 2, 2},   [B_DELETE] = {"delete", 2, 2},
    [B_KEYS] = {"keys", 1, 1},       [B_DEFINED] = {"defined", 1, 1},
    [B_READLINE] = {"readline", 0, 1},
    [B_OPEN] = {"open", 1, 1},       [B_CLOSE] = {"close", 1, 1},
    [B_DIE] = {"die", 1, MAX_ARGS},  [B_ABS] = {"abs", 1, 1},
    [B_MIN] = {"min", 2, 2},         [B_MAX] = {"max", 2, 2},
};

#define NBUILTINS ((int)(sizeof builtins / sizeof builtins[0]))

static int find_builtin(const char *p, size_t len)
{
    for (int i = 0; i < NBUILTINS; i++)
        if (strlen(builtins[i].name) == len && memcmp(builtins[i].name, p, len) == 0)
            return i;
    return -1;
}

/* ------------------------------------------------------------------ */
/* Parser                                                               */

typedef struct Name {
    char *name;
    int slot;
} Name;

typedef struct Sub {
    char *name;
    int line;                   /* where defined, or first called */
    int defined;
    int nparams, nslots;
    Node *body;
} Sub;

typedef struct Global {
    char *name;
    int declared;
    int first_line;
} Global;

static Sub *subs;
static int nsubs, subcap;
static Global *globals_info;
static int nglobals, globcap;
static Node **calls;            /* every call of a subroutine, checked at the end */
static size_t ncalls, callcap;

/* Locals of the subroutine being parsed: a stack of names, cut back at the
 * end of each block. */
static Name *scope;
static int nscope, scopecap;
static int cur_sub = -1;        /* the subroutine being parsed; -1 at the top level */
static int loop_depth;
static int block_depth;
static size_t pos;

static char *dup_name(const char *p, size_t len)
{
    char *s = xmalloc(len + 1);
    memcpy(s, p, len);
    s[len] = 0;
    return s;
}

static int name_is(const char *s, const char *p, size_t len)
{
    return strlen(s) == len && memcmp(s, p, len) == 0;
}

static Token *peek(void)
{
    return &toks[pos];
}

static Token *advance(void)
{
    Token *t = &toks[pos];
    if (t->kind != K_EOF)
        pos++;
    return t;
}

static int accept(int kind)
{
    if (toks[pos].kind == kind) {
        pos++;
        return 1;
    }
    return 0;
}

static void unexpected(const Token *t, const char *wanted)
{
    if (t->kind == K_IDENT)
        parse_error(t->line, "expected %s, found '%.*s'", wanted, (int)t->len, t->text);
    parse_error(t->line, "expected %s, found %s", wanted, token_names[t->kind]);
}

static Token *expect(int kind)
{
    if (toks[pos].kind != kind)
        unexpected(&toks[pos], token_names[kind]);
    return advance();
}

static int global_slot(const char *p, size_t len, int line)
{
    for (int i = 0; i < nglobals; i++)
        if (name_is(globals_info[i].name, p, len))
            return i;
    if (nglobals == globcap) {
        globcap = globcap ? globcap * 2 : 32;
        globals_info = xrealloc(globals_info, (size_t)globcap * sizeof(Global));
    }
    globals_info[nglobals].name = dup_name(p, len);
    globals_info[nglobals].declared = 0;
    globals_info[nglobals].first_line = line;
    return nglobals++;
}

static int declare_local(const char *p, size_t len)
{
    if (nscope == scopecap) {
        scopecap = scopecap ? scopecap * 2 : 32;
        scope = xrealloc(scope, (size_t)scopecap * sizeof(Name));
    }
    scope[nscope].name = dup_name(p, len);
    scope[nscope].slot = subs[cur_sub].nslots++;
    return scope[nscope++].slot;
}

static void cut_scope(int to)
{
    while (nscope > to)
        free(scope[--nscope].name);
}

/* A variable declared by `my` (or a foreach loop): a local inside a
 * subroutine, a global at the top level.  Fills in n->slot and n->global. */
static void declare_var(Node *n, const Token *t)
{
    if (find_builtin(t->text, t->len) >= 0)
        parse_error(t->line, "'%.*s' is a builtin function", (int)t->len, t->text);
    if (cur_sub >= 0) {
        n->slot = declare_local(t->text, t->len);
        n->global = 0;
    } else {
        n->slot = global_slot(t->text, t->len, t->line);
        globals_info[n->slot].declared = 1;
        n->global = 1;
    }
}

static Node *var_ref(const Token *t)
{
    for (int i = nscope - 1; i >= 0; i--)
        if (name_is(scope[i].name, t->text, t->len)) {
            Node *n = node(N_LVAR, t->line);
            n->slot = scope[i].slot;
            return n;
        }
    Node *n = node(N_GVAR, t->line);
    n->slot = global_slot(t->text, t->len, t->line);
    return n;
}

static int sub_number(const char *p, size_t len, int line)
{
    for (int i = 0; i < nsubs; i++)
        if (name_is(subs[i].name, p, len))
            return i;
    if (nsubs == subcap) {
        subcap = subcap ? subcap * 2 : 16;
        subs = xrealloc(subs, (size_t)subcap * sizeof(Sub));
    }
    Sub *s = &subs[nsubs];
    memset(s, 0, sizeof *s);
    s->name = dup_name(p, len);
    s->line = line;
    return nsubs++;
}

static Node *parse_expr(void);
static Node *parse_block(void);

static Node *parse_args(Node *n)
{
    expect(K_LP);
    if (!accept(K_RP)) {
        do
            node_add(n, parse_expr());
        while (accept(K_COMMA));
        expect(K_RP);
    }
    return n;
}

static Node *parse_primary(void)
{
    Token *t = advance();
    Node *n;
    switch (t->kind) {
    case K_NUM:
        n = node(N_CONST, t->line);
        n->val = num_val(t->num);
        return n;
    case K_STR:
        n = node(N_CONST, t->line);
        n->val = obj_val(T_STR, t->str);
        t->str = NULL;
        return n;
    case K_UNDEF:
        return node(N_CONST, t->line);
    case K_LP:
        n = parse_expr();
        expect(K_RP);
        return n;
    case K_LB:
        n = node(N_LISTLIT, t->line);
        if (!accept(K_RB)) {
            do {
                if (peek()->kind == K_RB)
                    break;      /* a trailing comma */
                node_add(n, parse_expr());
            } while (accept(K_COMMA));
            expect(K_RB);
        }
        return n;
    case K_LC:
        n = node(N_HASHLIT, t->line);
        if (!accept(K_RC)) {
            do {
                if (peek()->kind == K_RC)
                    break;
                node_add(n, parse_expr());
                if (!accept(K_ARROW))
                    expect(K_COMMA);
                node_add(n, parse_expr());
            } while (accept(K_COMMA));
            expect(K_RC);
        }
        return n;
    case K_IDENT:
        if (peek()->kind == K_LP) {
            int b = find_builtin(t->text, t->len);
            if (b >= 0) {
                n = parse_args(node(N_BUILTIN, t->line));
                n->op = b;
                if (n->nlist < builtins[b].min || n->nlist > builtins[b].max) {
                    if (builtins[b].min == builtins[b].max)
                        parse_error(t->line, "%s() takes %d argument%s, not %d",
                                    builtins[b].name, builtins[b].min,
                                    builtins[b].min == 1 ? "" : "s", n->nlist);
                    parse_error(t->line, "%s() takes %d to %d arguments, not %d",
                                builtins[b].name, builtins[b].min, builtins[b].max,
                                n->nlist);
                }
                return n;
            }
            n = parse_args(node(N_CALL, t->line));
            n->slot = sub_number(t->text, t->len, t->line);
            if (ncalls == callcap) {
                callcap = callcap ? callcap * 2 : 64;
                calls = xrealloc(calls, callcap * sizeof(Node *));
            }
            calls[ncalls++] = n;
            return n;
        }
        return var_ref(t);
    default:
        unexpected(t, "an expression");
    }
    return NULL;
}

static Node *parse_postfix(void)
{
    Node *n = parse_primary();
    for (;;) {
        Token *t = peek();
        if (t->kind == K_LB || t->kind == K_LC) {
            advance();
            Node *s = node(t->kind == K_LB ? N_INDEX : N_HGET, t->line);
            s->a = n;
            s->b = parse_expr();
            expect(t->kind == K_LB ? K_RB : K_RC);
            n = s;
        } else {
            return n;
        }
    }
}

static Node *parse_unary(void)
{
    Token *t = peek();
    if (t->kind == K_BANG || t->kind == K_NOT || t->kind == K_MINUS) {
        advance();
        Node *n = node(t->kind == K_MINUS ? N_NEG : N_NOT, t->line);
        n->a = parse_unary();
        return n;
    }
    return parse_postfix();
}

/* Binary operators, loosest level first; each level is left-associative. */
static const struct {
    int tok, kind, level;
} binops[] = {
    {K_OROR, N_OR, 0}, {K_OR, N_OR, 0},
    {K_ANDAND, N_AND, 1}, {K_AND, N_AND, 1},
    {K_EQ, N_NEQ, 2}, {K_NE, N_NNE, 2}, {K_SEQ, N_SEQ, 2}, {K_SNE, N_SNE, 2},
    {K_LT, N_NLT, 3}, {K_LE, N_NLE, 3}, {K_GT, N_NGT, 3}, {K_GE, N_NGE, 3},
    {K_SLT, N_SLT, 3}, {K_SLE, N_SLE, 3}, {K_SGT, N_SGT, 3}, {K_SGE, N_SGE, 3},
    {K_PLUS, N_ADD, 4}, {K_MINUS, N_SUB, 4}, {K_DOT, N_CAT, 4},
    {K_STAR, N_MUL, 5}, {K_SLASH, N_DIV, 5}, {K_PERCENT, N_MOD, 5},
};
#define BINARY_LEVELS 6

/* By token: the node kind, and the level plus one (0: not a binary operator). */
static int binop_kind[K_COUNT], binop_level[K_COUNT];

static void init_binops(void)
{
    for (size_t i = 0; i < sizeof binops / sizeof binops[0]; i++) {
        binop_kind[binops[i].tok] = binops[i].kind;
        binop_level[binops[i].tok] = binops[i].level + 1;
    }
}

static Node *parse_binary(int level)
{
    if (level == BINARY_LEVELS)
        return parse_unary();
    Node *n = parse_binary(level + 1);
    for (;;) {
        Token *t = peek();
        if (binop_level[t->kind] != level + 1)
            return n;
        int kind = binop_kind[t->kind];
        advance();
        Node *b = node(kind, t->line);
        b->a = n;
        b->b = parse_binary(level + 1);
        n = b;
    }
}

static Node *parse_cond(void)
{
    Node *n = parse_binary(0);
    Token *t = peek();
    if (t->kind != K_QUEST)
        return n;
    advance();
    Node *c = node(N_COND, t->line);
    c->a = n;
    c->b = parse_expr();
    expect(K_COLON);
    c->c = parse_cond();
    return c;
}

static Node *parse_expr(void)
{
    Node *lhs = parse_cond();
    Token *t = peek();
    switch (t->kind) {
    case K_ASSIGN: case K_PLUSEQ: case K_MINUSEQ: case K_STAREQ: case K_DOTEQ:
        break;
    default:
        return lhs;
    }
    advance();
    if (lhs->kind != N_LVAR && lhs->kind != N_GVAR && lhs->kind != N_INDEX &&
        lhs->kind != N_HGET)
        parse_error(t->line, "cannot assign to this expression");
    Node *n = node(N_ASSIGN, t->line);
    n->op = t->kind;
    n->a = lhs;
    n->b = parse_expr();
    return n;
}

static Node *parse_statement(void)
{
    Token *t = peek();
    Node *n;
    switch (t->kind) {
    case K_MY: {
        advance();
        Token *name = expect(K_IDENT);
        n = node(N_MY, t->line);
        /* The initial value is parsed before the name comes into scope, so
         * `my x = x + 1;` reads an outer x. */
        if (accept(K_ASSIGN))
            n->a = parse_expr();
        expect(K_SEMI);
        declare_var(n, name);
        return n;
    }
    case K_SUB: {
        advance();
        if (cur_sub >= 0 || block_depth > 0)
            parse_error(t->line, "subroutines are defined only at the top level");
        Token *name = expect(K_IDENT);
        if (find_builtin(name->text, name->len) >= 0)
            parse_error(name->line, "'%.*s' is a builtin function",
                        (int)name->len, name->text);
        cur_sub = sub_number(name->text, name->len, name->line);
        Sub *s = &subs[cur_sub];
        if (s->defined)
            parse_error(name->line, "subroutine '%s' defined twice", s->name);
        s->defined = 1;
        s->line = name->line;
        expect(K_LP);
        if (!accept(K_RP)) {
            do {
                Token *p = expect(K_IDENT);
                for (int i = 0; i < nscope; i++)
                    if (name_is(scope[i].name, p->text, p->len))
                        parse_error(p->line, "parameter '%s' named twice", scope[i].name);
                declare_local(p->text, p->len);
                s->nparams++;
            } while (accept(K_COMMA));
            expect(K_RP);
        }
        int saved_loops = loop_depth;
        loop_depth = 0;
        Node *body = parse_block();
        loop_depth = saved_loops;
        /* The table may have moved while the body was parsed. */
        subs[cur_sub].body = body;
        cur_sub = -1;
        cut_scope(0);
        return node(N_NOP, t->line);
    }
    case K_IF: {
        advance();
        n = node(N_IF, t->line);
        expect(K_LP);
        n->a = parse_expr();
        expect(K_RP);
        n->b = parse_block();
        Node *last = n;
        for (;;) {
            Token *e = peek();
            if (e->kind == K_ELSIF) {
                advance();
                Node *m = node(N_IF, e->line);
                expect(K_LP);
                m->a = parse_expr();
                expect(K_RP);
                m->b = parse_block();
                last->c = m;
                last = m;
            } else if (e->kind == K_ELSE) {
                advance();
                last->c = parse_block();
                break;
            } else {
                break;
            }
        }
        return n;
    }
    case K_WHILE:
        advance();
        n = node(N_WHILE, t->line);
        expect(K_LP);
        n->a = parse_expr();
        expect(K_RP);
        loop_depth++;
        n->b = parse_block();
        loop_depth--;
        return n;
    case K_FOREACH:
    case K_FOR: {
        advance();
        n = node(N_FOREACH, t->line);
        int mark = nscope;
        int declared = accept(K_MY);
        Token *name = expect(K_IDENT);
        expect(K_LP);
        n->a = parse_expr();
        expect(K_RP);
        if (declared) {
            declare_var(n, name);
        } else {
            Node *v = var_ref(name);
            n->slot = v->slot;
            n->global = v->kind == N_GVAR;
        }
        loop_depth++;
        n->b = parse_block();
        loop_depth--;
        cut_scope(mark);
        return n;
    }
    case K_RETURN:
        advance();
        if (cur_sub < 0)
            parse_error(t->line, "return outside a subroutine");
        n = node(N_RETURN, t->line);
        if (peek()->kind != K_SEMI)
            n->a = parse_expr();
        expect(K_SEMI);
        return n;
    case K_LAST:
    case K_NEXT:
        advance();
        if (loop_depth == 0)
            parse_error(t->line, "%s outside a loop", t->kind == K_LAST ? "last" : "next");
        expect(K_SEMI);
        return node(t->kind == K_LAST ? N_LAST : N_NEXT, t->line);
    case K_PRINT:
        advance();
        n = node(N_PRINT, t->line);
        do
            node_add(n, parse_expr());
        while (accept(K_COMMA));
        expect(K_SEMI);
        return n;
    case K_SEMI:
        advance();
        return node(N_NOP, t->line);
    default:
        n = node(N_EXPR, t->line);
        n->a = parse_expr();
        expect(K_SEMI);
        return n;
    }
}

static Node *parse_block(void)
{
    Token *t = expect(K_LC);
    Node *n = node(N_BLOCK, t->line);
    int mark = nscope;
    block_depth++;
    while (peek()->kind != K_RC) {
        if (peek()->kind == K_EOF)
            parse_error(t->line, "block opened here is not closed");
        node_add(n, parse_statement());
    }
    advance();
    block_depth--;
    cut_scope(mark);
    return n;
}

static Node *parse_program(void)
{
    Node *prog = node(N_BLOCK, 1);
    init_binops();
    while (peek()->kind != K_EOF) {
        if (peek()->kind == K_RC)
            parse_error(peek()->line, "'}' without a matching '{'");
        node_add(prog, parse_statement());
    }
    for (size_t i = 0; i < ncalls; i++) {
        Sub *s = &subs[calls[i]->slot];
        if (!s->defined)
            parse_error(calls[i]->line, "call of undefined subroutine '%s'", s->name);
        if (calls[i]->nlist > s->nparams)
            parse_error(calls[i]->line, "'%s' takes %d argument%s, called with %d",
                        s->name, s->nparams, s->nparams == 1 ? "" : "s", calls[i]->nlist);
    }
    for (int i = 0; i < nglobals; i++)
        if (!globals_info[i].declared)
            parse_error(globals_info[i].first_line, "variable '%s' is not declared",
                        globals_info[i].name);
    return prog;
}

/* ------------------------------------------------------------------ */
/* Evaluation                                                           */

#define STACK_SLOTS 65536
#define MAX_DEPTH 1000

static Value vstack[STACK_SLOTS];
static size_t sp, fp;
static int depth;
static Value *gvars;
static Value retval;            /* what the last `return` gave */

enum { X_NORMAL, X_RETURN, X_LAST, X_NEXT };

static Value eval(Node *n);
static int exec(Node *n);

static char *line_buf;
static size_t line_cap;

/* One line without its end-of-line characters, or undef at end of file. */
static Value read_line(FILE *f)
{
    size_t len = 0;
    if (!line_buf) {
        line_cap = 256;
        line_buf = xmalloc(line_cap);
    }
    for (;;) {
        if (!fgets(line_buf + len, (int)(line_cap - len), f)) {
            if (len == 0)
                return UNDEF;
            break;
        }
        len += strlen(line_buf + len);
        if (len > 0 && line_buf[len - 1] == '\n')
            break;
        if (len + 1 < line_cap)
            continue;           /* a NUL inside the line, or end of file */
        line_cap *= 2;
        line_buf = xrealloc(line_buf, line_cap);
    }
    while (len > 0 && (line_buf[len - 1] == '\n' || line_buf[len - 1] == '\r'))
        len--;
    return obj_val(T_STR, str_new(line_buf, len));
}

static List *need_list(Value v, const char *what, int line)
{
    if (v.t != T_LIST)
        runtime_error(line, "%s needs a list, not %s", what, type_name(v.t));
    return v.u.p;
}

static Hash *need_hash(Value v, const char *what, int line)
{
    if (v.t != T_HASH)
        runtime_error(line, "%s needs a hash, not %s", what, type_name(v.t));
    return v.u.p;
}

/* Stable merge sort of values; cmp < 0 puts a first. */
static int cmp_str_vals(Value a, Value b)
{
    Str *ta, *tb;
    Str *x = as_str(a, &ta, 0), *y = as_str(b, &tb, 0);
    int c = str_cmp(x, y);
    if (ta)
        release(obj_val(T_STR, ta));
    if (tb)
        release(obj_val(T_STR, tb));
    return c;
}

static int cmp_num_vals(Value a, Value b)
{
    int64_t x = as_num(a, 0), y = as_num(b, 0);
    return x < y ? -1 : x > y;
}

static void merge_sort(Value *v, Value *tmp, size_t n, int (*cmp)(Value, Value))
{
    if (n < 2)
        return;
    if (n <= 8) {               /* insertion sort: short runs are the usual case */
        for (size_t i = 1; i < n; i++) {
            Value x = v[i];
            size_t j = i;
            while (j > 0 && cmp(v[j - 1], x) > 0) {
                v[j] = v[j - 1];
                j--;
            }
            v[j] = x;
        }
        return;
    }
    size_t h = n / 2;
    merge_sort(v, tmp, h, cmp);
    merge_sort(v + h, tmp, n - h, cmp);
    size_t i = 0, j = h, k = 0;
    while (i < h && j < n)
        tmp[k++] = cmp(v[j], v[i]) < 0 ? v[j++] : v[i++];
    while (i < h)
        tmp[k++] = v[i++];
    while (j < n)
        tmp[k++] = v[j++];
    memcpy(v, tmp, n * sizeof(Value));
}

static Value sorted_copy(List *l, int numeric, int line)
{
    List *r = list_new(l->len);
    for (size_t i = 0; i < l->len; i++) {
        Value v = l->items[i];
        if (v.t > T_STR)
            runtime_error(line, "cannot sort a list holding %s", type_name(v.t));
        retain(v);
        r->items[i] = v;
    }
    r->len = l->len;
    Value *tmp = xmalloc(l->len * sizeof(Value));
    merge_sort(r->items, tmp, r->len, numeric ? cmp_num_vals : cmp_str_vals);
    free(tmp);
    return obj_val(T_LIST, r);
}

/* format(): %d and %s with optional '-' and width, and %%. */
static Value do_format(Value *args, int n, int line)
{
    Str *tf;
    Str *f = as_str(args[0], &tf, line);
    size_t cap = f->len + 64, len = 0;
    char *out = xmalloc(cap);
    int argi = 1;
    for (size_t i = 0; i < f->len; i++) {
        char piece[64];
        const char *src;
        size_t srclen;
        Str *tmp = NULL;
        if (f->s[i] != '%') {
            src = &f->s[i];
            srclen = 1;
        } else if (i + 1 < f->len && f->s[i + 1] == '%') {
            src = "%";
            srclen = 1;
            i++;
        } else {
            int left = 0, zero = 0;
            long width = 0;
            i++;
            for (; i < f->len && (f->s[i] == '-' || f->s[i] == '0'); i++) {
                if (f->s[i] == '-')
                    left = 1;
                else
                    zero = 1;
            }
            for (; i < f->len && f->s[i] >= '0' && f->s[i] <= '9'; i++)
                if (width < 1000)
                    width = width * 10 + (f->s[i] - '0');
            if (i >= f->len || (f->s[i] != 'd' && f->s[i] != 's'))
                runtime_error(line, "format: bad conversion");
            if (argi >= n)
                runtime_error(line, "format: too few arguments");
            if (f->s[i] == 'd') {
                snprintf(piece, sizeof piece, "%lld", (long long)as_num(args[argi], line));
                src = piece;
                srclen = strlen(piece);
            } else {
                Str *s = as_str(args[argi], &tmp, line);
                src = s->s;
                srclen = s->len;
            }
            argi++;
            size_t pad = (size_t)width > srclen ? (size_t)width - srclen : 0;
            if (len + pad + srclen + 1 > cap) {
                cap = 2 * (len + pad + srclen + 1);
                out = xrealloc(out, cap);
            }
            if (!left) {
                /* zero padding goes after a minus sign */
                if (zero && f->s[i] == 'd' && src[0] == '-' && pad) {
                    out[len++] = '-';
                    src++;
                    srclen--;
                }
                memset(out + len, zero && f->s[i] == 'd' ? '0' : ' ', pad);
                len += pad;
            }
            memcpy(out + len, src, srclen);
            len += srclen;
            if (left) {
                memset(out + len, ' ', pad);
                len += pad;
            }
            if (tmp)
                release(obj_val(T_STR, tmp));
            continue;
        }
        if (len + srclen + 1 > cap) {
            cap = 2 * (len + srclen + 1);
            out = xrealloc(out, cap);
        }
        memcpy(out + len, src, srclen);
        len += srclen;
    }
    if (tf)
        release(obj_val(T_STR, tf));
    Value r = obj_val(T_STR, str_new(out, len));
    free(out);
    return r;
}

static OUT_OF_LINE Value call_builtin(Node *n)
{
    Value args[MAX_ARGS];
    int nargs = n->nlist;
    int line = n->line;
    Value r = UNDEF;
    Str *t0 = NULL, *t1 = NULL;
    args[0] = UNDEF;            /* readline() may have none */
    for (int i = 0; i < nargs; i++)
        args[i] = eval(n->list[i]);
    switch (n->op) {
    case B_LENGTH: {
        Str *s = as_str(args[0], &t0, line);
        r = num_val((int64_t)s->len);
        break;
    }
    case B_SUBSTR: {
        Str *s = as_str(args[0], &t0, line);
        int64_t len = (int64_t)s->len;
        int64_t start = as_num(args[1], line);
        if (start < 0)
            start += len;
        if (start < 0)
            start = 0;
        if (start > len)
            start = len;
        int64_t cnt = nargs > 2 ? as_num(args[2], line) : len - start;
        if (cnt < 0)
            cnt = 0;
        if (cnt > len - start)
            cnt = len - start;
        r = obj_val(T_STR, str_new(s->s + start, (size_t)cnt));
        break;
    }
    case B_CHARS: {
        Str *s = as_str(args[0], &t0, line);
        List *l = list_new(s->len);
        for (size_t i = 0; i < s->len; i++) {
            Str *c = char_str[(unsigned char)s->s[i]];
            c->refs++;
            l->items[i] = obj_val(T_STR, c);
        }
        l->len = s->len;
        r = obj_val(T_LIST, l);
        break;
    }
    case B_SPLIT: {
        Str *sep = as_str(args[0], &t0, line);
        Str *s = as_str(args[1], &t1, line);
        List *l = list_new(0);
        if (sep->len == 0) {
            for (size_t i = 0; i < s->len; i++)
                list_push(l, obj_val(T_STR, str_new(s->s + i, 1)));
        } else {
            size_t start = 0, i = 0;
            while (i + sep->len <= s->len) {
                if (memcmp(s->s + i, sep->s, sep->len) == 0) {
                    list_push(l, obj_val(T_STR, str_new(s->s + start, i - start)));
                    i += sep->len;
                    start = i;
                } else {
                    i++;
                }
            }
            list_push(l, obj_val(T_STR, str_new(s->s + start, s->len - start)));
        }
        r = obj_val(T_LIST, l);
        break;
    }
    case B_JOIN: {
        Str *sep = as_str(args[0], &t0, line);
        List *l = need_list(args[1], "join", line);
        size_t total = 0;
        for (size_t i = 0; i < l->len; i++) {
            Str *t;
            total += as_str(l->items[i], &t, line)->len;
            if (t)
                release(obj_val(T_STR, t));
        }
        if (l->len > 1)
            total += sep->len * (l->len - 1);
        Str *out = str_alloc(total);
        char *p = out->s;
        for (size_t i = 0; i < l->len; i++) {
            Str *t;
            Str *s = as_str(l->items[i], &t, line);
            if (i > 0) {
                memcpy(p, sep->s, sep->len);
                p += sep->len;
            }
            memcpy(p, s->s, s->len);
            p += s->len;
            if (t)
                release(obj_val(T_STR, t));
        }
        if (total <= 1) {       /* keep short strings shared */
            Str *shared = str_new(out->s, total);
            free(out);
            out = shared;
        }
        r = obj_val(T_STR, out);
        break;
    }
    case B_INDEX: {
        Str *s = as_str(args[0], &t0, line);
        Str *sub = as_str(args[1], &t1, line);
        int64_t at = -1;
        for (size_t i = 0; i + sub->len <= s->len; i++)
            if (memcmp(s->s + i, sub->s, sub->len) == 0) {
                at = (int64_t)i;
                break;
            }
        r = num_val(at);
        break;
    }
    case B_UC:
    case B_LC: {
        Str *s = as_str(args[0], &t0, line);
        Str *o = str_alloc(s->len);
        for (size_t i = 0; i < s->len; i++) {
            char c = s->s[i];
            if (n->op == B_UC && c >= 'a' && c <= 'z')
                c = (char)(c - 'a' + 'A');
            else if (n->op == B_LC && c >= 'A' && c <= 'Z')
                c = (char)(c - 'A' + 'a');
            o->s[i] = c;
        }
        r = obj_val(T_STR, o);
        if (s->len <= 1) {
            r = obj_val(T_STR, str_new(o->s, o->len));
            free(o);
        }
        break;
    }
    case B_ORD: {
        Str *s = as_str(args[0], &t0, line);
        r = num_val(s->len ? (unsigned char)s->s[0] : 0);
        break;
    }
    case B_CHR: {
        char c = (char)(as_num(args[0], line) & 255);
        r = obj_val(T_STR, str_new(&c, 1));
        break;
    }
    case B_FORMAT:
        r = do_format(args, nargs, line);
        break;
    case B_INT:
        r = num_val(as_num(args[0], line));
        break;
    case B_STR:
        r = obj_val(T_STR, to_str_owned(args[0], line));
        break;
    case B_SORT:
    case B_NSORT:
        r = sorted_copy(need_list(args[0], builtins[n->op].name, line), n->op == B_NSORT, line);
        break;
    case B_REVERSE: {
        List *l = need_list(args[0], "reverse", line);
        List *o = list_new(l->len);
        for (size_t i = 0; i < l->len; i++) {
            o->items[i] = l->items[l->len - 1 - i];
            retain(o->items[i]);
        }
        o->len = l->len;
        r = obj_val(T_LIST, o);
        break;
    }
    case B_PUSH: {
        List *l = need_list(args[0], "push", line);
        for (int i = 1; i < nargs; i++) {
            list_push(l, args[i]);
            args[i] = UNDEF;    /* the list took the reference */
        }
        r = num_val((int64_t)l->len);
        break;
    }
    case B_POP: {
        List *l = need_list(args[0], "pop", line);
        if (l->len)
            r = l->items[--l->len];
        break;
    }
    case B_SHIFT: {
        List *l = need_list(args[0], "shift", line);
        if (l->len) {
            r = l->items[0];
            memmove(l->items, l->items + 1, (l->len - 1) * sizeof(Value));
            l->len--;
        }
        break;
    }
    case B_SIZE:
        if (args[0].t == T_LIST)
            r = num_val((int64_t)((List *)args[0].u.p)->len);
        else if (args[0].t == T_HASH)
            r = num_val((int64_t)((Hash *)args[0].u.p)->live);
        else
            runtime_error(line, "size needs a list or a hash, not %s", type_name(args[0].t));
        break;
    case B_RANGE: {
        int64_t a = as_num(args[0], line), b = as_num(args[1], line);
        if (b > a && (uint64_t)b - (uint64_t)a > 100000000u)
            runtime_error(line, "range too long");
        List *l = list_new(b > a ? (size_t)(b - a) : 0);
        for (int64_t i = a; i < b; i++)
            l->items[l->len++] = num_val(i);
        r = obj_val(T_LIST, l);
        break;
    }
    case B_EXISTS: {
        Hash *h = need_hash(args[0], "exists", line);
        r = num_val(hash_get(h, as_str(args[1], &t1, line)) != NULL);
        break;
    }
    case B_DELETE: {
        Hash *h = need_hash(args[0], "delete", line);
        r = num_val(hash_delete(h, as_str(args[1], &t1, line)));
        break;
    }
    case B_KEYS: {
        Hash *h = need_hash(args[0], "keys", line);
        List *l = list_new(h->live);
        for (size_t i = 0; i < h->used; i++)
            if (h->ent[i].key) {
                h->ent[i].key->refs++;
                l->items[l->len++] = obj_val(T_STR, h->ent[i].key);
            }
        r = obj_val(T_LIST, l);
        break;
    }
    case B_DEFINED:
        r = num_val(args[0].t != T_UNDEF);
        break;
    case B_READLINE:
        if (nargs == 0) {
            r = read_line(stdin);
        } else {
            if (args[0].t != T_FILE)
                runtime_error(line, "readline needs a file handle, not %s",
                              type_name(args[0].t));
            FileH *f = args[0].u.p;
            if (!f->fp)
                runtime_error(line, "readline on a closed file");
            r = read_line(f->fp);
        }
        break;
    case B_OPEN: {
        Str *name = as_str(args[0], &t0, line);
        FILE *fp = memchr(name->s, 0, name->len) ? NULL : fopen(name->s, "r");
        if (fp) {
            FileH *f = xmalloc(sizeof *f);
            f->refs = 1;
            f->fp = fp;
            r = obj_val(T_FILE, f);
        }
        break;
    }
    case B_CLOSE:
        if (args[0].t != T_FILE)
            runtime_error(line, "close needs a file handle, not %s", type_name(args[0].t));
        if (((FileH *)args[0].u.p)->fp) {
            fclose(((FileH *)args[0].u.p)->fp);
            ((FileH *)args[0].u.p)->fp = NULL;
        }
        break;
    case B_DIE:
        fflush(stdout);
        for (int i = 0; i < nargs; i++) {
            Str *t;
            Str *s = as_str(args[i], &t, line);
            fwrite(s->s, 1, s->len, stderr);
            if (t)
                release(obj_val(T_STR, t));
        }
        fprintf(stderr, " at %s line %d.\n", script_name, line);
        exit(1);
    case B_ABS: {
        int64_t x = as_num(args[0], line);
        r = num_val(x < 0 ? (int64_t)(0 - (uint64_t)x) : x);
        break;
    }
    case B_MIN:
    case B_MAX: {
        int64_t x = as_num(args[0], line), y = as_num(args[1], line);
        r = num_val((n->op == B_MIN) == (x < y) ? x : y);
        break;
    }
    }
    if (t0)
        release(obj_val(T_STR, t0));
    if (t1)
        release(obj_val(T_STR, t1));
    for (int i = 0; i < nargs; i++)
        release(args[i]);
    return r;
}

static OUT_OF_LINE Value call_sub(Node *n)
{
    Sub *s = &subs[n->slot];
    if (depth >= MAX_DEPTH)
        runtime_error(n->line, "subroutine calls nested more than %d deep", MAX_DEPTH);
    size_t base = sp;
    if (base + (size_t)s->nslots > STACK_SLOTS)
        runtime_error(n->line, "out of room for local variables");
    for (int i = 0; i < s->nslots; i++)
        vstack[base + (size_t)i] = UNDEF;
    sp = base + (size_t)s->nslots;
    /* Arguments are evaluated in the caller's frame, straight into the new
     * one; calls made meanwhile stack up above it. */
    for (int i = 0; i < n->nlist; i++)
        vstack[base + (size_t)i] = eval(n->list[i]);
    size_t saved_fp = fp;
    fp = base;
    depth++;
    Value r = UNDEF;
    if (exec(s->body) == X_RETURN) {
        r = retval;
        retval = UNDEF;
    }
    depth--;
    fp = saved_fp;
    for (int i = 0; i < s->nslots; i++)
        release(vstack[base + (size_t)i]);
    sp = base;
    return r;
}

/* The cell an assignment writes.  *hold receives a reference that keeps the
 * cell's container alive; the caller releases it after writing. */
static Value *lvalue(Node *t, Value *hold)
{
    *hold = UNDEF;
    switch (t->kind) {
    case N_LVAR:
        return &vstack[fp + (size_t)t->slot];
    case N_GVAR:
        return &gvars[t->slot];
    case N_INDEX: {
        Value c = eval(t->a);
        Value iv = eval(t->b);
        int64_t i = as_num(iv, t->line);
        release(iv);
        List *l = need_list(c, "indexing", t->line);
        if (i < 0)
            i += (int64_t)l->len;
        if (i < 0)
            runtime_error(t->line, "list index before the start");
        if ((uint64_t)i >= l->len) {
            if ((uint64_t)i > l->len + 100000000u)
                runtime_error(t->line, "list index too large");
            list_reserve(l, (size_t)i + 1);
            while (l->len <= (size_t)i)
                l->items[l->len++] = UNDEF;
        }
        *hold = c;
        return &l->items[i];
    }
    case N_HGET: {
        Value c = eval(t->a);
        Value kv = eval(t->b);
        Hash *h = need_hash(c, "a key lookup", t->line);
        Str *tk;
        Value *cell = hash_cell(h, as_str(kv, &tk, t->line));
        if (tk)
            release(obj_val(T_STR, tk));
        release(kv);
        *hold = c;
        return cell;
    }
    }
    runtime_error(t->line, "cannot assign to this expression");
}

static OUT_OF_LINE Value concat(Value a, Value b, int line)
{
    Str *ta, *tb;
    Str *x = as_str(a, &ta, line), *y = as_str(b, &tb, line);
    Str *r;
    if (y->len == 0) {
        r = x;
        r->refs++;
    } else if (x->len == 0) {
        r = y;
        r->refs++;
    } else {
        r = str_alloc(x->len + y->len);
        memcpy(r->s, x->s, x->len);
        memcpy(r->s + x->len, y->s, y->len);
    }
    if (ta)
        release(obj_val(T_STR, ta));
    if (tb)
        release(obj_val(T_STR, tb));
    return obj_val(T_STR, r);
}

static int64_t arith(int kind, int64_t x, int64_t y, int line)
{
    switch (kind) {
    case N_ADD: return (int64_t)((uint64_t)x + (uint64_t)y);
    case N_SUB: return (int64_t)((uint64_t)x - (uint64_t)y);
    case N_MUL: return (int64_t)((uint64_t)x * (uint64_t)y);
    case N_DIV:
        if (y == 0)
            runtime_error(line, "division by zero");
        if (y == -1)
            return (int64_t)(0 - (uint64_t)x);
        return x / y;
    default:
        if (y == 0)
            runtime_error(line, "modulus by zero");
        if (y == -1)
            return 0;
        return x % y;
    }
}

static OUT_OF_LINE Value assign(Node *n)
{
    Value v = eval(n->b);
    Value hold;
    Value *cell = lvalue(n->a, &hold);
    if (n->op != K_ASSIGN) {
        Value old = *cell;
        Value nv;
        if (n->op == K_DOTEQ)
            nv = concat(old, v, n->line);
        else
            nv = num_val(arith(n->op == K_PLUSEQ ? N_ADD : n->op == K_MINUSEQ ? N_SUB : N_MUL,
                               as_num(old, n->line), as_num(v, n->line), n->line));
        release(v);
        v = nv;
    }
    Value old = *cell;
    *cell = v;
    retain(v);
    release(old);
    release(hold);
    return v;
}

static Value eval(Node *n)
{
    switch (n->kind) {
    case N_CONST:
        retain(n->val);
        return n->val;
    case N_LVAR: {
        Value v = vstack[fp + (size_t)n->slot];
        retain(v);
        return v;
    }
    case N_GVAR: {
        Value v = gvars[n->slot];
        retain(v);
        return v;
    }
    case N_LISTLIT: {
        List *l = list_new((size_t)n->nlist);
        for (int i = 0; i < n->nlist; i++)
            l->items[l->len++] = eval(n->list[i]);
        return obj_val(T_LIST, l);
    }
    case N_HASHLIT: {
        Value hv = obj_val(T_HASH, hash_new());
        for (int i = 0; i + 1 < n->nlist; i += 2) {
            Value k = eval(n->list[i]);
            Value v = eval(n->list[i + 1]);
            Str *tk;
            Value *cell = hash_cell(hv.u.p, as_str(k, &tk, n->line));
            release(*cell);
            *cell = v;
            if (tk)
                release(obj_val(T_STR, tk));
            release(k);
        }
        return hv;
    }
    case N_INDEX: {
        Value c = eval(n->a);
        Value iv = eval(n->b);
        int64_t i = as_num(iv, n->line);
        release(iv);
        List *l = need_list(c, "indexing", n->line);
        if (i < 0)
            i += (int64_t)l->len;
        Value r = UNDEF;
        if (i >= 0 && (uint64_t)i < l->len) {
            r = l->items[i];
            retain(r);
        }
        release(c);
        return r;
    }
    case N_HGET: {
        Value c = eval(n->a);
        Value kv = eval(n->b);
        Hash *h = need_hash(c, "a key lookup", n->line);
        Str *tk;
        Value *cell = hash_get(h, as_str(kv, &tk, n->line));
        Value r = UNDEF;
        if (cell) {
            r = *cell;
            retain(r);
        }
        if (tk)
            release(obj_val(T_STR, tk));
        release(kv);
        release(c);
        return r;
    }
    case N_CALL:
        return call_sub(n);
    case N_BUILTIN:
        return call_builtin(n);
    case N_ASSIGN:
        return assign(n);
    case N_AND:
    case N_OR: {
        Value a = eval(n->a);
        if (truthy(a) == (n->kind == N_OR))
            return a;
        release(a);
        return eval(n->b);
    }
    case N_NOT: {
        Value a = eval(n->a);
        int t = truthy(a);
        release(a);
        return num_val(!t);
    }
    case N_NEG: {
        Value a = eval(n->a);
        int64_t x = as_num(a, n->line);
        release(a);
        return num_val((int64_t)(0 - (uint64_t)x));
    }
    case N_COND: {
        Value c = eval(n->a);
        int t = truthy(c);
        release(c);
        return eval(t ? n->b : n->c);
    }
    case N_ADD: case N_SUB: case N_MUL: case N_DIV: case N_MOD: {
        Value a = eval(n->a);
        Value b = eval(n->b);
        int64_t r = arith(n->kind, as_num(a, n->line), as_num(b, n->line), n->line);
        release(a);
        release(b);
        return num_val(r);
    }
    case N_NEQ: case N_NNE: case N_NLT: case N_NLE: case N_NGT: case N_NGE: {
        Value a = eval(n->a);
        Value b = eval(n->b);
        int64_t x = as_num(a, n->line), y = as_num(b, n->line);
        release(a);
        release(b);
        switch (n->kind) {
        case N_NEQ: return num_val(x == y);
        case N_NNE: return num_val(x != y);
        case N_NLT: return num_val(x < y);
        case N_NLE: return num_val(x <= y);
        case N_NGT: return num_val(x > y);
        default: return num_val(x >= y);
        }
    }
    case N_SEQ: case N_SNE: case N_SLT: case N_SLE: case N_SGT: case N_SGE: {
        Value a = eval(n->a);
        Value b = eval(n->b);
        Str *ta, *tb;
        int c = str_cmp(as_str(a, &ta, n->line), as_str(b, &tb, n->line));
        if (ta)
            release(obj_val(T_STR, ta));
        if (tb)
            release(obj_val(T_STR, tb));
        release(a);
        release(b);
        switch (n->kind) {
        case N_SEQ: return num_val(c == 0);
        case N_SNE: return num_val(c != 0);
        case N_SLT: return num_val(c < 0);
        case N_SLE: return num_val(c <= 0);
        case N_SGT: return num_val(c > 0);
        default: return num_val(c >= 0);
        }
    }
    case N_CAT: {
        Value a = eval(n->a);
        Value b = eval(n->b);
        Value r = concat(a, b, n->line);
        release(a);
        release(b);
        return r;
    }
    }
    runtime_error(n->line, "internal error: node %d is not an expression", n->kind);
}

static void set_var(Node *n, Value v)
{
    Value *cell = n->global ? &gvars[n->slot] : &vstack[fp + (size_t)n->slot];
    Value old = *cell;
    *cell = v;
    release(old);
}

static int exec(Node *n)
{
    switch (n->kind) {
    case N_BLOCK:
        for (int i = 0; i < n->nlist; i++) {
            int st = exec(n->list[i]);
            if (st != X_NORMAL)
                return st;
        }
        return X_NORMAL;
    case N_EXPR:
        release(eval(n->a));
        return X_NORMAL;
    case N_MY:
        set_var(n, n->a ? eval(n->a) : UNDEF);
        return X_NORMAL;
    case N_IF:
        for (;;) {
            Value c = eval(n->a);
            int t = truthy(c);
            release(c);
            if (t)
                return exec(n->b);
            if (!n->c)
                return X_NORMAL;
            if (n->c->kind != N_IF)
                return exec(n->c);
            n = n->c;
        }
    case N_WHILE:
        for (;;) {
            Value c = eval(n->a);
            int t = truthy(c);
            release(c);
            if (!t)
                return X_NORMAL;
            int st = exec(n->b);
            if (st == X_RETURN)
                return st;
            if (st == X_LAST)
                return X_NORMAL;
        }
    case N_FOREACH: {
        Value lv = eval(n->a);
        List *l = need_list(lv, "foreach", n->line);
        int st = X_NORMAL;
        /* The list may change inside the loop: its length is read afresh
         * each time round. */
        for (size_t i = 0; i < l->len; i++) {
            Value v = l->items[i];
            retain(v);
            set_var(n, v);
            st = exec(n->b);
            if (st == X_RETURN || st == X_LAST)
                break;
        }
        release(lv);
        return st == X_RETURN ? X_RETURN : X_NORMAL;
    }
    case N_RETURN:
        release(retval);
        retval = n->a ? eval(n->a) : UNDEF;
        return X_RETURN;
    case N_LAST:
        return X_LAST;
    case N_NEXT:
        return X_NEXT;
    case N_PRINT:
        for (int i = 0; i < n->nlist; i++) {
            Value v = eval(n->list[i]);
            if (v.t == T_NUM) {
                fprintf(stdout, "%lld", (long long)v.u.n);
            } else {
                Str *t;
                Str *s = as_str(v, &t, n->line);
                fwrite(s->s, 1, s->len, stdout);
                if (t)
                    release(obj_val(T_STR, t));
            }
            release(v);
        }
        return X_NORMAL;
    case N_NOP:
        return X_NORMAL;
    }
    runtime_error(n->line, "internal error: node %d is not a statement", n->kind);
}

/* ------------------------------------------------------------------ */

static char *read_file(const char *name, size_t *len)
{
    FILE *f = fopen(name, "rb");
    if (!f)
        return NULL;
    size_t cap = 4096, n = 0;
    char *buf = xmalloc(cap);
    size_t got;
    while ((got = fread(buf + n, 1, cap - n, f)) > 0) {
        n += got;
        if (n == cap) {
            cap *= 2;
            buf = xrealloc(buf, cap);
        }
    }
    int bad = ferror(f);
    fclose(f);
    if (bad) {
        free(buf);
        return NULL;
    }
    *len = n;
    return buf;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fputs("usage: perl SCRIPT\n", stderr);
        return 1;
    }
    /* Words after the script name are the catalogue's notes, not input. */
    script_name = argv[1];
    size_t srclen;
    char *src = read_file(script_name, &srclen);
    if (!src) {
        fprintf(stderr, "perl: cannot read script '%s'\n", script_name);
        return 1;
    }
    static char outbuf[1 << 16];
    setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    init_strings();
    lex(src, srclen);
    Node *prog = parse_program();
    gvars = xmalloc((size_t)(nglobals ? nglobals : 1) * sizeof(Value));
    for (int i = 0; i < nglobals; i++)
        gvars[i] = UNDEF;

    exec(prog);

    /* Give everything back, so a leak checker run over the interpreter sees
     * that the reference counts balance. */
    for (int i = 0; i < nglobals; i++) {
        release(gvars[i]);
        free(globals_info[i].name);
    }
    release(retval);
    for (size_t i = 0; i < nnodes; i++) {
        release(all_nodes[i]->val);
        free(all_nodes[i]->list);
        free(all_nodes[i]);
    }
    for (size_t i = 0; i < ntoks; i++)
        if (toks[i].str)
            release(obj_val(T_STR, toks[i].str));
    for (int i = 0; i < nsubs; i++)
        free(subs[i].name);
    for (int i = 0; i < 256; i++)
        free(char_str[i]);
    free(empty_str);
    free(gvars);
    free(all_nodes);
    free(toks);
    free(subs);
    free(globals_info);
    free(scope);
    free(calls);
    free(line_buf);
    free(src);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fputs("perl: error writing the output\n", stderr);
        return 1;
    }
    return 0;
}
