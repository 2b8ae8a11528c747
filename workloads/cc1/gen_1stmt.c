/*
 * gen_1stmt: writes 1stmt.i, the translation unit the cc1 workload compiles.
 *
 *     gen_1stmt NFUNCS [SEED]
 *
 * The file looks like the output of the preprocessor for a program of the kind compilers are
 * fed: tables and strings, small helper functions, and larger functions with nested loops over
 * arrays, chains of ifs, arithmetic in which the same subexpression recurs, constant
 * expressions, code under conditions that are constant false, variables assigned and never
 * read, and calls.  All of it is in the language cc1 accepts, and it is a program that ends with
 * a defined result: every loop is bounded, every index is masked into its array, every divisor
 * is positive, every variable is set before it is read and calls only go to functions defined
 * earlier, so cc1's -fverify mode can run it before and after optimisation and compare.
 * Arithmetic wraps in 32 bits, as cc1 defines it (as gcc does with -fwrapv).
 *
 * The generator is a fixed-seed xorshift; the output is the same byte for byte on every host.
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t rng_state;

static uint32_t rnd(void)
{
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return (uint32_t)(rng_state >> 16);
}

static int pick(int n) { return (int)(rnd() % (uint32_t)n); }
static int chance(int percent) { return pick(100) < percent; }

static FILE *out;
static int indent;
static int line_no;

static void emit(const char *fmt, ...)
{
    va_list ap;
    for (int i = 0; i < indent; i++)
        fputs("    ", out);
    va_start(ap, fmt);
    vfprintf(out, fmt, ap);
    va_end(ap);
    fputc('\n', out);
    line_no++;
}

/* ---- what the program has so far ---- */

#define NTABLES 24
#define TABLE_LEN 64
#define NSTRINGS 12
#define MAX_FUNCS 100000

static const char *const words[] = {
    "expr", "decl", "insn", "reg", "tree", "node", "type", "mode", "label", "jump", "cse",
    "flow", "combine", "loop", "stmt", "scope", "token", "hash", "const", "rtx", "block",
    "note", "symbol", "emit", "fold", "alias", "sched", "regclass", "reload", "peep",
};
static const char *const verbs[] = {
    "scan", "find", "make", "fold", "walk", "count", "check", "emit", "mark", "note",
    "copy", "merge", "split", "lookup", "record", "update", "reduce", "simplify",
};

typedef struct FuncInfo {
    char name[48];
    int kind; /* 0: helper (int, int[, int]) -> int; 1: kernel (int *, int) -> int; 2: text (int) -> int */
    int nparams;
    int depth; /* longest chain of kernel calls below it */
} FuncInfo;

static FuncInfo funcs[MAX_FUNCS];
static int nfuncs;

/* ---- scope of the function being written ---- */

static const char *scalars[16];
static int nscalars;
static const char *assignable[16];
static int nassignable;
static int has_buf; /* int buf[16] */
static int has_ptr; /* int *p, masked with & 63 */
static int loop_level;
static const char *loop_vars[] = {"i", "j", "k"};
static int kernel_calls_left;
static int callee_depth;

static int helper_count(void)
{
    int n = 0;
    for (int i = 0; i < nfuncs; i++)
        if (funcs[i].kind == 0)
            n++;
    return n;
}

static const FuncInfo *random_func(int kind)
{
    int n = 0;
    for (int i = 0; i < nfuncs; i++)
        if (funcs[i].kind == kind)
            n++;
    if (!n)
        return NULL;
    /* Favour recent functions, as code tends to call what it defined nearby. */
    int want = n - 1 - (chance(70) ? pick(n < 12 ? n : 12) : pick(n));
    for (int i = 0; i < nfuncs; i++)
        if (funcs[i].kind == kind && want-- == 0)
            return &funcs[i];
    return NULL;
}

/* Expressions are built in growable strings, so no size of expression is ever cut short. */
typedef struct Str {
    char *s;
    size_t len, cap;
} Str;

static void put(Str *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

static void put(Str *b, const char *fmt, ...)
{
    for (;;) {
        va_list ap;
        va_start(ap, fmt);
        int n = vsnprintf(b->s ? b->s + b->len : NULL, b->s ? b->cap - b->len : 0, fmt, ap);
        va_end(ap);
        if (n < 0) {
            fprintf(stderr, "gen_1stmt: formatting failed\n");
            exit(1);
        }
        if (b->s && b->len + (size_t)n < b->cap) {
            b->len += (size_t)n;
            return;
        }
        size_t cap = b->cap ? b->cap : 256;
        while (cap <= b->len + (size_t)n)
            cap *= 2;
        char *s = realloc(b->s, cap);
        if (!s) {
            fprintf(stderr, "gen_1stmt: out of memory\n");
            exit(1);
        }
        b->s = s;
        b->cap = cap;
    }
}

static void str_free(Str *b)
{
    free(b->s);
    b->s = NULL;
    b->len = b->cap = 0;
}

static void gen_expr(Str *b, int depth);

static void gen_const(Str *b)
{
    switch (pick(6)) {
    case 0: put(b, "%d", pick(10)); break;
    case 1: put(b, "%d", pick(1000)); break;
    case 2: put(b, "(%d * %d + %d)", 1 + pick(16), 1 + pick(16), pick(8)); break;
    case 3: put(b, "(%d << %d)", 1 + pick(7), pick(6)); break;
    case 4: put(b, "0x%x", pick(4096)); break;
    default: put(b, "(%d - %d)", 40 + pick(40), pick(40)); break;
    }
}

static void gen_leaf(Str *b)
{
    int r = pick(10);
    if (r < 5 && nscalars)
        put(b, "%s", scalars[pick(nscalars)]);
    else if (r < 7)
        gen_const(b);
    else if (r < 8 && has_buf && nscalars)
        put(b, "buf[%s & 15]", scalars[pick(nscalars)]);
    else if (r < 9 && nscalars)
        put(b, "tbl%d[%s & %d]", pick(NTABLES), scalars[pick(nscalars)], TABLE_LEN - 1);
    else if (has_ptr && nscalars)
        put(b, "p[%s & 63]", scalars[pick(nscalars)]);
    else
        put(b, "%d", 1 + pick(100));
}

static void gen_expr(Str *b, int depth)
{
    if (depth <= 0 || chance(25)) {
        gen_leaf(b);
        return;
    }
    int r = pick(20);
    if (r < 9) {
        static const char *const ops[] = {"+", "-", "*", "&", "|", "^", "+", "-", "+"};
        put(b, "(");
        gen_expr(b, depth - 1);
        put(b, " %s ", ops[pick(9)]);
        gen_expr(b, depth - 1);
        put(b, ")");
    } else if (r < 11) {
        put(b, "(");
        gen_expr(b, depth - 1);
        put(b, " %s %d)", chance(50) ? "<<" : ">>", pick(6));
    } else if (r < 13) {
        static const int divs[] = {2, 4, 8, 16, 3, 5, 7, 10, 32, 64};
        put(b, "(");
        gen_expr(b, depth - 1);
        put(b, " %s %d)", chance(60) ? "/" : "%", divs[pick(10)]);
    } else if (r < 14) {
        put(b, "(");
        gen_expr(b, depth - 1);
        put(b, " / ((");
        gen_expr(b, depth - 1);
        put(b, " & 7) + 1))");
    } else if (r < 16) {
        static const char *const cmps[] = {"<", ">", "<=", ">=", "==", "!="};
        put(b, "(");
        gen_expr(b, depth - 1);
        put(b, " %s ", cmps[pick(6)]);
        gen_expr(b, depth - 1);
        put(b, ")");
    } else if (r < 18 && helper_count()) {
        const FuncInfo *h = random_func(0);
        put(b, "%s(", h->name);
        gen_expr(b, depth - 2);
        put(b, ", ");
        gen_expr(b, depth - 2);
        if (h->nparams == 3) {
            put(b, ", ");
            gen_leaf(b);
        }
        put(b, ")");
    } else if (r < 19) {
        /* parenthesised, so that two minus signs never read as "--" */
        put(b, "%s(", chance(50) ? "-" : "~");
        gen_expr(b, depth - 1);
        put(b, ")");
    } else {
        Str a = {0};
        gen_expr(&a, depth - 1);
        put(b, "(%s ? ", a.s);
        gen_expr(b, depth - 1);
        put(b, " : %s)", a.s);
        str_free(&a);
    }
}

static void gen_cond(Str *b)
{
    static const char *const cmps[] = {"<", ">", "<=", ">=", "==", "!="};
    Str a = {0}, c = {0};
    gen_expr(&a, 2);
    gen_expr(&c, 1);
    if (chance(20)) {
        put(b, "%s %s %s && ", a.s, cmps[pick(6)], c.s);
        gen_expr(b, 1);
    } else if (chance(15)) {
        put(b, "!(%s & %d) || %s > %s", a.s, 1 << pick(5), c.s, a.s);
    } else {
        put(b, "%s %s %s", a.s, cmps[pick(6)], c.s);
    }
    str_free(&a);
    str_free(&c);
}

static void gen_block(int nstmts, int depth);

static void gen_assign(void)
{
    Str e = {0};
    const char *v = assignable[pick(nassignable)];
    int r = pick(12);
    gen_expr(&e, 3);
    if (r < 4) {
        emit("%s = %s;", v, e.s);
    } else if (r < 6) {
        /* the same subexpression twice: work for CSE */
        Str s = {0};
        gen_expr(&s, 2);
        emit("%s = %s * %d + (%s) - %s;", v, s.s, 1 + pick(9), e.s, s.s);
        str_free(&s);
    } else if (r < 8) {
        static const char *const ops[] = {"+=", "-=", "^=", "|=", "&="};
        emit("%s %s %s;", v, ops[pick(5)], e.s);
    } else if (r < 11) {
        Str idx = {0};
        gen_leaf(&idx);
        if (r < 9 && has_buf)
            emit("buf[(%s) & 15] = %s;", idx.s, e.s);
        else if (r < 10 || !has_ptr)
            emit("tbl%d[(%s) & %d] = %s;", pick(NTABLES), idx.s, TABLE_LEN - 1, e.s);
        else
            emit("p[(%s) & 63] += %s;", idx.s, e.s);
        str_free(&idx);
    } else {
        emit("%s++;", v);
    }
    str_free(&e);
}

static void gen_stmt(int depth)
{
    int r = pick(100);
    Str c = {0};
    if (depth <= 0 || r < 45) {
        gen_assign();
    } else if (r < 60) {
        gen_cond(&c);
        emit("if (%s) {", c.s);
        indent++;
        gen_block(1 + pick(3), depth - 1);
        indent--;
        if (chance(50)) {
            emit("} else {");
            indent++;
            gen_block(1 + pick(3), depth - 1);
            indent--;
        }
        emit("}");
    } else if (r < 75 && loop_level < 3) {
        const char *iv = loop_vars[loop_level];
        int bound = 4 << pick(4);
        if (chance(30) && nscalars)
            emit("for (%s = 0; %s < (%s & %d); %s++) {", iv, iv, scalars[pick(nscalars)], bound - 1, iv);
        else if (chance(20))
            emit("for (%s = %d; %s > 0; %s -= %d) {", iv, bound, iv, iv, 1 + pick(2));
        else
            emit("for (%s = 0; %s < %d; %s++) {", iv, iv, bound, iv);
        indent++;
        scalars[nscalars++] = iv;
        loop_level++;
        gen_block(1 + pick(3), depth - 1);
        loop_level--;
        nscalars--;
        if (chance(15))
            emit("if ((%s & %d) == %d) continue;", iv, 3, pick(4));
        if (chance(10)) {
            gen_expr(&c, 1);
            emit("if (%s > %d) break;", c.s, 500 + pick(1000));
        }
        indent--;
        emit("}");
    } else if (r < 80 && loop_level < 3) {
        int step = 1 + pick(4);
        gen_expr(&c, 1);
        emit("m = (%s) & 31;", c.s);
        emit("while (m > 0) {");
        indent++;
        gen_assign();
        emit("m -= %d;", step);
        indent--;
        emit("}");
    } else if (r < 85) {
        /* code under a condition that folds to false */
        static const char *const never[] = {"0", "2 * 3 - 6", "(4 & 3) != 0", "sizeof(int) > 8", "16 >> 5"};
        emit("if (%s) {", never[pick(5)]);
        indent++;
        gen_block(1 + pick(2), 0);
        indent--;
        emit("}");
    } else if (r < 90 && kernel_calls_left > 0 && loop_level == 0) {
        const FuncInfo *k = random_func(1);
        if (k && k->depth < 3) {
            kernel_calls_left--;
            if (k->depth + 1 > callee_depth)
                callee_depth = k->depth + 1;
            gen_expr(&c, 1);
            emit("acc += %s(tbl%d, %s);", k->name, pick(NTABLES), c.s);
        } else {
            gen_assign();
        }
    } else if (r < 95) {
        const FuncInfo *t = random_func(2);
        if (t && loop_level < 2) {
            gen_expr(&c, 1);
            emit("acc ^= %s(%s);", t->name, c.s);
        } else {
            gen_assign();
        }
    } else {
        /* assigned, never read */
        gen_expr(&c, 2);
        emit("unused = %s;", c.s);
    }
    str_free(&c);
}

static void gen_block(int nstmts, int depth)
{
    for (int i = 0; i < nstmts; i++)
        gen_stmt(depth);
}

static void func_name(char *buf, size_t n, int idx)
{
    snprintf(buf, n, "%s_%s_%d", verbs[pick(sizeof verbs / sizeof verbs[0])],
             words[pick(sizeof words / sizeof words[0])], idx);
}

static void gen_helper(FuncInfo *fi)
{
    fi->nparams = chance(60) ? 2 : 3;
    emit("static int %s(int a, int b%s)", fi->name, fi->nparams == 3 ? ", int c" : "");
    emit("{");
    indent++;
    scalars[0] = "a";
    scalars[1] = "b";
    scalars[2] = "c";
    nscalars = fi->nparams;
    has_buf = has_ptr = 0;
    /* Helpers stay leaves: no calls in their bodies. */
    int saved = nfuncs;
    nfuncs = 0;
    Str e = {0};
    if (chance(40)) {
        gen_expr(&e, 2);
        emit("int t = %s;", e.s);
        e.len = 0;
        scalars[nscalars++] = "t";
        emit("if (t > %d)", pick(100));
        gen_expr(&e, 2);
        emit("    t = %s;", e.s);
        e.len = 0;
    }
    gen_expr(&e, 3);
    emit("return %s;", e.s);
    str_free(&e);
    nfuncs = saved;
    indent--;
    emit("}");
}

static void declare_locals(void)
{
    emit("int i = 0, j = 0, k = 0, m = 0;");
    emit("int x = %d, y = %d, z = 0, acc = 0, unused = 0;", pick(100), pick(100));
    emit("int buf[16];");
    emit("for (i = 0; i < 16; i++)");
    emit("    buf[i] = i * %d + %d;", 1 + pick(7), pick(50));
}

static void gen_kernel(FuncInfo *fi)
{
    emit("int %s(int *p, int n)", fi->name);
    emit("{");
    indent++;
    declare_locals();
    static const char *const sc[] = {"n", "x", "y", "z", "acc"};
    static const char *const as[] = {"x", "y", "z", "acc"};
    nscalars = 5;
    for (int i = 0; i < 5; i++)
        scalars[i] = sc[i];
    nassignable = 4;
    for (int i = 0; i < 4; i++)
        assignable[i] = as[i];
    has_buf = has_ptr = 1;
    loop_level = 0;
    kernel_calls_left = 1;
    callee_depth = 0;
    gen_block(4 + pick(6), 3);
    emit("p[n & 63] = acc + x;");
    emit("return acc ^ x ^ (y << 1) ^ (z << 2) ^ buf[(x + y) & 15];");
    indent--;
    emit("}");
    fi->depth = callee_depth;
}

static void gen_text(FuncInfo *fi, int nstrings)
{
    int s = pick(nstrings);
    emit("int %s(int n)", fi->name);
    emit("{");
    indent++;
    emit("char *s = str%d;", s);
    emit("int h = n, len = 0;");
    emit("char c;");
    emit("while ((c = *s++) != 0) {");
    indent++;
    int r = pick(3);
    if (r == 0)
        emit("h = h * 31 + c;");
    else if (r == 1)
        emit("h = (h << 5) - h + (c ^ %d);", pick(64));
    else
        emit("h ^= (h << 3) + c * %d;", 1 + pick(9));
    emit("if (c == ' ' || c == '_')");
    emit("    h += len * %d;", 1 + pick(5));
    emit("len++;");
    indent--;
    emit("}");
    emit("return h + len;");
    indent--;
    emit("}");
}

static const char *const phrases[] = {
    "insn does not satisfy its constraints", "unrecognizable insn",
    "internal error in reload", "jump to undefined label", "invalid operand to %code",
    "register spilled", "too many arguments to function", "assignment makes pointer from integer",
    "unused variable", "control reaches end of non-void function", "conflicting types",
    "floating point overflow in expression",
};

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: gen_1stmt NFUNCS [SEED]\n");
        return 1;
    }
    int n = atoi(argv[1]);
    if (n < 4 || n > MAX_FUNCS - 1) {
        fprintf(stderr, "gen_1stmt: NFUNCS must be 4..%d\n", MAX_FUNCS - 1);
        return 1;
    }
    rng_state = 0x2545f4914f6cdd1dULL ^ (uint64_t)(argc > 2 ? strtoul(argv[2], NULL, 10) : 126);
    if (!rng_state)
        rng_state = 1;
    out = fopen("1stmt.i", "w");
    if (!out) {
        perror("gen_1stmt: 1stmt.i");
        return 1;
    }
    fprintf(out, "# 1 \"1stmt.c\"\n# 1 \"<built-in>\"\n# 1 \"<command-line>\"\n# 1 \"1stmt.c\"\n");
    emit("/* tables */");
    for (int t = 0; t < NTABLES; t++) {
        if (chance(50)) {
            fprintf(out, "int tbl%d[%d] = {", t, TABLE_LEN);
            for (int i = 0; i < TABLE_LEN; i++)
                fprintf(out, "%s%d", i ? ", " : "", pick(2000) - 1000);
            fprintf(out, "};\n");
        } else {
            fprintf(out, "int tbl%d[%d];\n", t, TABLE_LEN);
        }
    }
    for (int s = 0; s < NSTRINGS; s++)
        fprintf(out, "char str%d[] = \"%s\";\n", s, phrases[s % (int)(sizeof phrases / sizeof phrases[0])]);
    fprintf(out, "int checksum;\n");
    for (int i = 0; i < n; i++) {
        FuncInfo *fi = &funcs[nfuncs];
        int r = pick(100);
        /* The first four cover every kind (two helpers, a text scanner, a kernel calling them),
         * so that even the smallest file exercises every part of the compiler. */
        static const int first_kinds[4] = {0, 0, 2, 1};
        fi->kind = i < 4 ? first_kinds[i] : r < 30 ? 0 : r < 88 ? 1 : 2;
        func_name(fi->name, sizeof fi->name, i);
        fprintf(out, "\n# %d \"1stmt.c\"\n", 100 + i * 40);
        if (fi->kind == 0)
            gen_helper(fi);
        else if (fi->kind == 1)
            gen_kernel(fi);
        else
            gen_text(fi, NSTRINGS);
        nfuncs++;
    }
    fprintf(out, "\nint main()\n{\n    int r = 0;\n");
    for (int i = 0; i < nfuncs; i++) {
        if (funcs[i].kind == 1)
            fprintf(out, "    r = r * 7 + %s(tbl%d, %d);\n", funcs[i].name, i % NTABLES, i);
        else if (funcs[i].kind == 2)
            fprintf(out, "    r ^= %s(%d);\n", funcs[i].name, i);
        else if (funcs[i].nparams == 2)
            fprintf(out, "    r += %s(r, %d);\n", funcs[i].name, i);
        else
            fprintf(out, "    r += %s(r, %d, %d);\n", funcs[i].name, i, i * 3);
    }
    fprintf(out, "    checksum = r;\n    return r & 255;\n}\n");
    if (fclose(out) != 0) {
        perror("gen_1stmt: 1stmt.i");
        return 1;
    }
    return 0;
}
