/*
 * The lexer turns the whole input into one token array before parsing starts: the parser needs
 * two tokens of look-ahead to tell a cast from a parenthesised expression, and an array makes
 * that free.  Lines that start with '#' are what the preprocessor left behind (line markers,
 * pragmas); a line marker resets the line count so messages name the original line.
 */
#include "cc1.h"

Token *toks;
int ntoks;
static int captoks;

/* ---- name table ---- */

#define NAME_BUCKETS 4096
static Name *name_tab[NAME_BUCKETS];
static int nnames;

static uint32_t hash_name(const char *s, int len)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < len; i++) {
        h ^= (unsigned char)s[i];
        h *= 16777619u;
    }
    return h;
}

Name *intern(const char *s, int len)
{
    uint32_t h = hash_name(s, len);
    Name **pp = &name_tab[h & (NAME_BUCKETS - 1)];
    for (Name *n = *pp; n; n = n->next)
        if (n->hash == h && n->len == len && memcmp(n->s, s, (size_t)len) == 0)
            return n;
    Name *n = xmalloc(sizeof *n);
    n->s = xmalloc((size_t)len + 1);
    memcpy(n->s, s, (size_t)len);
    n->s[len] = 0;
    n->len = len;
    n->hash = h;
    n->id = nnames++;
    n->keyword = 0;
    n->next = *pp;
    *pp = n;
    return n;
}

static const struct {
    const char *word;
    int kind;
} keywords[] = {
    {"int", T_INT}, {"char", T_CHAR}, {"void", T_VOID}, {"if", T_IF}, {"else", T_ELSE},
    {"while", T_WHILE}, {"do", T_DO}, {"for", T_FOR}, {"return", T_RETURN},
    {"break", T_BREAK}, {"continue", T_CONTINUE}, {"sizeof", T_SIZEOF}, {"static", T_STATIC},
    {"extern", T_EXTERN}, {"const", T_CONST}, {"register", T_REGISTER}, {"signed", T_SIGNED},
};

/* Multi-character punctuators, longest first so that the first match is the longest. */
static const struct {
    const char *text;
    int kind;
} puncts[] = {
    {"<<=", T_SHLEQ}, {">>=", T_SHREQ}, {"...", T_ELLIPSIS},
    {"<<", T_SHL}, {">>", T_SHR}, {"<=", T_LE}, {">=", T_GE}, {"==", T_EQ}, {"!=", T_NE},
    {"&&", T_ANDAND}, {"||", T_OROR}, {"++", T_INC}, {"--", T_DEC}, {"+=", T_ADDEQ},
    {"-=", T_SUBEQ}, {"*=", T_MULEQ}, {"/=", T_DIVEQ}, {"%=", T_MODEQ}, {"&=", T_ANDEQ},
    {"|=", T_OREQ}, {"^=", T_XOREQ},
};

const char *token_text(int kind)
{
    static char one[4];
    if (kind == T_EOF)
        return "end of input";
    if (kind == T_ID)
        return "identifier";
    if (kind == T_NUM)
        return "number";
    if (kind == T_STR)
        return "string";
    if (kind < 256) {
        one[0] = '\'';
        one[1] = (char)kind;
        one[2] = '\'';
        one[3] = 0;
        return one;
    }
    for (size_t i = 0; i < sizeof puncts / sizeof puncts[0]; i++)
        if (puncts[i].kind == kind)
            return puncts[i].text;
    for (size_t i = 0; i < sizeof keywords / sizeof keywords[0]; i++)
        if (keywords[i].kind == kind)
            return keywords[i].word;
    return "token";
}

static Token *push(int kind, int line)
{
    if (ntoks == captoks) {
        captoks = captoks ? captoks * 2 : 4096;
        toks = xrealloc(toks, (size_t)captoks * sizeof *toks);
    }
    Token *t = &toks[ntoks++];
    memset(t, 0, sizeof *t);
    t->kind = kind;
    t->line = line;
    return t;
}

static int hexval(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* One character of a character or string literal, escapes decoded; *pp is advanced. */
static int literal_char(const char **pp, const char *end, int line)
{
    const char *p = *pp;
    int c = (unsigned char)*p++;
    if (c == '\n')
        error_at(line, "newline in literal");
    if (c == '\\') {
        if (p >= end)
            error_at(line, "unterminated literal");
        c = (unsigned char)*p++;
        switch (c) {
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case 'a': c = 7; break;
        case 'b': c = 8; break;
        case 'f': c = 12; break;
        case 'v': c = 11; break;
        case 'x': {
            int v = 0, digits = 0;
            while (p < end && hexval((unsigned char)*p) >= 0) {
                v = (v * 16 + hexval((unsigned char)*p++)) & 0xff;
                digits++;
            }
            if (!digits)
                error_at(line, "\\x without hex digits");
            c = v;
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                for (int k = 0; k < 2 && p < end && *p >= '0' && *p <= '7'; k++)
                    v = v * 8 + (*p++ - '0');
                c = v & 0xff;
            }
            break;
        }
    }
    *pp = p;
    return (int)(signed char)c;
}

static int is_ident_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static int is_digit(int c) { return c >= '0' && c <= '9'; }

/* The punctuator at p, longest match; *next is set past it.  0 if there is none. */
static int punctuator(const char *p, const char *end, const char **next)
{
    int c = (unsigned char)p[0];
    int c1 = p + 1 < end ? (unsigned char)p[1] : 0;
    int c2 = p + 2 < end ? (unsigned char)p[2] : 0;
    int kind = 0, len = 1;
    switch (c) {
    case '<':
        if (c1 == '<' && c2 == '=') kind = T_SHLEQ, len = 3;
        else if (c1 == '<') kind = T_SHL, len = 2;
        else if (c1 == '=') kind = T_LE, len = 2;
        else kind = c;
        break;
    case '>':
        if (c1 == '>' && c2 == '=') kind = T_SHREQ, len = 3;
        else if (c1 == '>') kind = T_SHR, len = 2;
        else if (c1 == '=') kind = T_GE, len = 2;
        else kind = c;
        break;
    case '.':
        if (c1 == '.' && c2 == '.') kind = T_ELLIPSIS, len = 3;
        break;
    case '=': kind = c1 == '=' ? (len = 2, T_EQ) : c; break;
    case '!': kind = c1 == '=' ? (len = 2, T_NE) : c; break;
    case '&': kind = c1 == '&' ? (len = 2, T_ANDAND) : c1 == '=' ? (len = 2, T_ANDEQ) : c; break;
    case '|': kind = c1 == '|' ? (len = 2, T_OROR) : c1 == '=' ? (len = 2, T_OREQ) : c; break;
    case '+': kind = c1 == '+' ? (len = 2, T_INC) : c1 == '=' ? (len = 2, T_ADDEQ) : c; break;
    case '-': kind = c1 == '-' ? (len = 2, T_DEC) : c1 == '=' ? (len = 2, T_SUBEQ) : c; break;
    case '*': kind = c1 == '=' ? (len = 2, T_MULEQ) : c; break;
    case '/': kind = c1 == '=' ? (len = 2, T_DIVEQ) : c; break;
    case '%': kind = c1 == '=' ? (len = 2, T_MODEQ) : c; break;
    case '^': kind = c1 == '=' ? (len = 2, T_XOREQ) : c; break;
    case '~': case '?': case ':': case ';': case ',': case '(': case ')': case '[': case ']':
    case '{': case '}':
        kind = c;
        break;
    default:
        break;
    }
    *next = p + len;
    return kind;
}

void lex(const char *src, size_t n)
{
    for (size_t i = 0; i < sizeof keywords / sizeof keywords[0]; i++)
        intern(keywords[i].word, (int)strlen(keywords[i].word))->keyword = keywords[i].kind;
    const char *p = src, *end = src + n;
    int line = 1;
    int at_line_start = 1;
    while (p < end) {
        int c = (unsigned char)*p;
        if (c == '\n') {
            line++;
            p++;
            at_line_start = 1;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            p++;
            continue;
        }
        if (c == '#' && at_line_start) {
            /* "# 12 "file"" or "#line 12": the next line is line 12. */
            const char *q = p + 1;
            while (q < end && (*q == ' ' || *q == '\t'))
                q++;
            if (end - q >= 4 && memcmp(q, "line", 4) == 0) {
                q += 4;
                while (q < end && (*q == ' ' || *q == '\t'))
                    q++;
            }
            if (q < end && is_digit((unsigned char)*q)) {
                long v = 0;
                while (q < end && is_digit((unsigned char)*q) && v < 100000000)
                    v = v * 10 + (*q++ - '0');
                line = (int)v - 1;
            }
            while (p < end && *p != '\n')
                p++;
            continue;
        }
        at_line_start = 0;
        if (c == '/' && p + 1 < end && p[1] == '/') {
            while (p < end && *p != '\n')
                p++;
            continue;
        }
        if (c == '/' && p + 1 < end && p[1] == '*') {
            int start = line;
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) {
                if (*p == '\n')
                    line++;
                p++;
            }
            if (p + 1 >= end)
                error_at(start, "unterminated comment");
            p += 2;
            continue;
        }
        if (is_ident_start(c)) {
            const char *s = p;
            while (p < end && (is_ident_start((unsigned char)*p) || is_digit((unsigned char)*p)))
                p++;
            Name *name = intern(s, (int)(p - s));
            Token *t = push(name->keyword ? name->keyword : T_ID, line);
            if (!name->keyword)
                t->name = name;
            continue;
        }
        if (is_digit(c)) {
            uint32_t v = 0;
            if (c == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X')) {
                p += 2;
                if (p >= end || hexval((unsigned char)*p) < 0)
                    error_at(line, "malformed hexadecimal constant");
                while (p < end && hexval((unsigned char)*p) >= 0)
                    v = v * 16u + (uint32_t)hexval((unsigned char)*p++);
            } else if (c == '0') {
                while (p < end && *p >= '0' && *p <= '7')
                    v = v * 8u + (uint32_t)(*p++ - '0');
                if (p < end && is_digit((unsigned char)*p))
                    error_at(line, "invalid digit in octal constant");
            } else {
                while (p < end && is_digit((unsigned char)*p))
                    v = v * 10u + (uint32_t)(*p++ - '0');
            }
            while (p < end && (*p == 'u' || *p == 'U' || *p == 'l' || *p == 'L'))
                p++;
            if (p < end && (is_ident_start((unsigned char)*p) || *p == '.'))
                error_at(line, "malformed number");
            Token *t = push(T_NUM, line);
            t->val = (int32_t)v;
            continue;
        }
        if (c == '\'') {
            p++;
            if (p >= end || *p == '\'')
                error_at(line, "empty character constant");
            int v = literal_char(&p, end, line);
            if (p >= end || *p != '\'')
                error_at(line, "unterminated character constant");
            p++;
            Token *t = push(T_NUM, line);
            t->val = v;
            continue;
        }
        if (c == '"') {
            p++;
            int cap = 16, len = 0;
            char *buf = xmalloc((size_t)cap);
            while (p < end && *p != '"') {
                int ch = literal_char(&p, end, line);
                if (len == cap) {
                    cap *= 2;
                    buf = xrealloc(buf, (size_t)cap);
                }
                buf[len++] = (char)ch;
            }
            if (p >= end)
                error_at(line, "unterminated string");
            p++;
            Token *t = push(T_STR, line);
            t->str = buf;
            t->len = len;
            continue;
        }
        int kind = punctuator(p, end, &p);
        if (kind) {
            push(kind, line);
            continue;
        }
        if (c >= 32 && c < 127)
            error_at(line, "stray '%c' in program", c);
        error_at(line, "stray byte 0x%02x in program", c);
    }
    push(T_EOF, line);
}
