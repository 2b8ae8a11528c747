/*
 * cc1 driver: options, input, the pass pipeline per function, and the listing.
 *
 *     cc1 [-O] [-f<pass> ...] < file.i
 *
 * -O turns on constant folding, common-subexpression elimination and dead-code elimination;
 * each -f flag turns on its pass (-fno-... turns it off again):
 *   -finline-functions          inline small leaf functions defined earlier
 *   -fcse-follow-jumps          CSE continues into blocks reached only from the current one
 *   -fcse-skip-blocks           CSE continues across the arms of an if into the join
 *   -fexpensive-optimizations   fold/CSE/DCE repeated while they find something
 *   -fstrength-reduce           multiplies and divides by constants, induction variables
 *   -funroll-loops              unroll small loops by 2 or 4
 *   -fschedule-insns            list scheduling before the peephole pass
 *   -fpeephole                  peephole patterns
 *   -fschedule-insns2           list scheduling after it
 *   -fforce-mem                 accepted; every memory operand already goes through a register
 *   -fverify                    run main() before and after optimisation and compare
 *   -list=N                     list the final code of the first N functions (default 2)
 * Other words on the command line (flags this compiler does not have, notes such as "{uses")
 * are accepted and ignored, as a compiler driver passes many flags a given pass does not use.
 *
 * Output: one summary line per function with the instruction count after each stage, the
 * scheduled cycle estimate and a checksum of the final code; the final code of the first
 * functions in full; totals.  Errors in the input: "file:line: error: ..." on stderr, exit 1.
 */
#include "cc1.h"

#include <stdarg.h>

Options opt;


void *xmalloc(size_t n)
{
    void *p = malloc(n ? n : 1);
    if (!p) {
        fprintf(stderr, "cc1: out of memory\n");
        exit(1);
    }
    return p;
}

void *xcalloc(size_t n, size_t size)
{
    void *p = calloc(n ? n : 1, size ? size : 1);
    if (!p) {
        fprintf(stderr, "cc1: out of memory\n");
        exit(1);
    }
    return p;
}

void *xrealloc(void *p, size_t n)
{
    p = realloc(p, n ? n : 1);
    if (!p) {
        fprintf(stderr, "cc1: out of memory\n");
        exit(1);
    }
    return p;
}

void error_at(int line, const char *fmt, ...)
{
    va_list ap;
    fflush(stdout);
    fprintf(stderr, "cc1: <stdin>:%d: error: ", line);
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    exit(1);
}

uint32_t hash_bytes(uint32_t h, const void *p, size_t n)
{
    const unsigned char *s = p;
    for (size_t i = 0; i < n; i++) {
        h ^= s[i];
        h *= 16777619u;
    }
    return h;
}

int32_t eval_binary(int op, int32_t a, int32_t b)
{
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    switch (op) {
    case OP_ADD: return (int32_t)(ua + ub);
    case OP_SUB: return (int32_t)(ua - ub);
    case OP_MUL: return (int32_t)(ua * ub);
    case OP_DIV:
        if (b == 0)
            return 0;
        if (a == INT32_MIN && b == -1)
            return INT32_MIN;
        return a / b;
    case OP_MOD:
        if (b == 0 || (a == INT32_MIN && b == -1))
            return 0;
        return a % b;
    case OP_AND: return (int32_t)(ua & ub);
    case OP_OR: return (int32_t)(ua | ub);
    case OP_XOR: return (int32_t)(ua ^ ub);
    case OP_SHL: return (int32_t)(ua << (ub & 31));
    case OP_SHR: {
        int s = (int)(ub & 31);
        return a < 0 ? (int32_t)~(~ua >> s) : (int32_t)(ua >> s);
    }
    case OP_SRL: return (int32_t)(ua >> (ub & 31));
    case OP_EQ: return a == b;
    case OP_NE: return a != b;
    case OP_LT: return a < b;
    case OP_LE: return a <= b;
    case OP_GT: return a > b;
    case OP_GE: return a >= b;
    default: return 0;
    }
}

int32_t eval_unary(int op, int32_t a)
{
    switch (op) {
    case OP_NEG: return (int32_t)(0u - (uint32_t)a);
    case OP_NOT: return (int32_t)~(uint32_t)a;
    case OP_SEXT8: return (int32_t)(signed char)(unsigned char)((uint32_t)a & 0xffu);
    case OP_MOV: return a;
    default: return 0;
    }
}

/* ---- listing ---- */

static const char *const op_names[OP_COUNT] = {
    "nop", "mov", "add", "sub", "mul", "div", "mod", "and", "or", "xor", "shl", "shr", "srl",
    "eq", "ne", "lt", "le", "gt", "ge", "neg", "not", "sext8", "ldw", "ldb", "stw", "stb",
    "call", "jmp", "br", "ret",
};

static int format_opnd(char *buf, size_t n, Opnd o)
{
    switch (o.kind) {
    case OK_REG: return snprintf(buf, n, "r%d", o.v);
    case OK_IMM: return snprintf(buf, n, "%d", o.v);
    case OK_GLOB:
        if (o.off)
            return snprintf(buf, n, "%s%+d", globals[o.v]->name->s, o.off);
        return snprintf(buf, n, "%s", globals[o.v]->name->s);
    case OK_SLOT: return snprintf(buf, n, "fp+%d", o.off);
    case OK_FUNC: return snprintf(buf, n, "%s", funcs[o.v]->name->s);
    default: return snprintf(buf, n, "-");
    }
}

int format_insn(char *buf, size_t n, const Func *f, const Insn *in)
{
    char d[48], a[48], b[48];
    format_opnd(d, sizeof d, in->d);
    format_opnd(a, sizeof a, in->a);
    format_opnd(b, sizeof b, in->b);
    const char *name = op_names[in->op];
    switch (in->op) {
    case OP_MOV: return snprintf(buf, n, "%s = %s", d, a);
    case OP_LDW: case OP_LDB: return snprintf(buf, n, "%s = %s [%s]", d, name, a);
    case OP_STW: case OP_STB: return snprintf(buf, n, "%s [%s], %s", name, a, b);
    case OP_JMP: return snprintf(buf, n, "jmp L%d", in->x);
    case OP_BR: return snprintf(buf, n, "br %s, L%d, L%d", a, in->x, in->y);
    case OP_RET: return in->a.kind == OK_NONE ? snprintf(buf, n, "ret") : snprintf(buf, n, "ret %s", a);
    case OP_NOP: return snprintf(buf, n, "nop");
    case OP_CALL: {
        int len = in->d.kind == OK_NONE ? snprintf(buf, n, "call %s(", a) : snprintf(buf, n, "%s = call %s(", d, a);
        for (int i = 0; i < in->nargs && (size_t)len < n; i++) {
            char arg[48];
            format_opnd(arg, sizeof arg, f->pool[in->x + i]);
            len += snprintf(buf + len, n - (size_t)len, "%s%s", i ? ", " : "", arg);
        }
        if ((size_t)len < n)
            len += snprintf(buf + len, n - (size_t)len, ")");
        return len;
    }
    default:
        if (is_unary(in->op))
            return snprintf(buf, n, "%s = %s %s", d, name, a);
        return snprintf(buf, n, "%s = %s %s, %s", d, name, a, b);
    }
}

void print_insn(FILE *out, const Func *f, const Insn *in)
{
    char buf[512];
    format_insn(buf, sizeof buf, f, in);
    fprintf(out, "\t%s\n", buf);
}

uint32_t func_checksum(const Func *f)
{
    uint32_t h = 2166136261u;
    char buf[512];
    for (int i = 0; i < f->nb; i++) {
        int len = snprintf(buf, sizeof buf, "L%d:\n", i);
        h = hash_bytes(h, buf, (size_t)len);
        for (int k = 0; k < f->b[i].n; k++) {
            len = format_insn(buf, sizeof buf, f, &f->b[i].in[k]);
            if (len >= (int)sizeof buf)
                len = (int)sizeof buf - 1;
            h = hash_bytes(h, buf, (size_t)len);
            h = hash_bytes(h, "\n", 1);
        }
    }
    return h;
}

void print_func(FILE *out, const Func *f)
{
    fprintf(out, "%s:  # %d registers, %d bytes of frame\n", f->sym->name->s, f->nregs, f->frame);
    for (int i = 0; i < f->nb; i++) {
        fprintf(out, "L%d:\n", i);
        for (int k = 0; k < f->b[i].n; k++)
            print_insn(out, f, &f->b[i].in[k]);
    }
}

/* ---- the pipeline ---- */

enum { ST_RTL, ST_JUMP, ST_INLINE, ST_FOLD, ST_CSE, ST_DCE, ST_SR, ST_UNROLL, ST_CSE2, ST_PEEP, NSTAGES };
static const char *const stage_names[NSTAGES] = {
    "rtl", "jump", "inl", "fold", "cse", "dce", "sr", "unr", "cse2", "peep",
};

static long totals[NSTAGES];
static long total_blocks, total_cycles_before, total_cycles_after, total_changes;
static uint32_t program_sum = 2166136261u;
static int nlisted, ncompiled, ninline_bodies;
static Func **orig_code, **final_code;
static int cap_code;

/* With -fverify every function is kept twice, as lowered and as optimised, for the
 * interpreter to run both programs at the end. */
static void keep_code(Func ***arr, int idx, Func *f)
{
    if (idx >= cap_code) {
        int n = cap_code ? cap_code : 64;
        while (n <= idx)
            n *= 2;
        orig_code = xrealloc(orig_code, (size_t)n * sizeof *orig_code);
        final_code = xrealloc(final_code, (size_t)n * sizeof *final_code);
        for (int i = cap_code; i < n; i++)
            orig_code[i] = final_code[i] = NULL;
        cap_code = n;
    }
    (*arr)[idx] = f;
}

static int has_call(const Func *f)
{
    for (int i = 0; i < f->nb; i++)
        for (int k = 0; k < f->b[i].n; k++)
            if (f->b[i].in[k].op == OP_CALL)
                return 1;
    return 0;
}

/* The scalar clean-up that -O means: fold, CSE, DCE.  With -fexpensive-optimizations the trio
 * runs again (up to three times) while it still finds something.  The counts are those after
 * each pass's first run and after the last pass of all. */
static void scalar_round(Func *f, int *fold_n, int *cse_n, int *dce_n)
{
    int rounds = opt.expensive ? 3 : 1;
    for (int r = 0; r < rounds; r++) {
        int c = pass_fold(f);
        if (r == 0)
            *fold_n = count_insns(f);
        c += pass_cse(f);
        if (r == 0)
            *cse_n = count_insns(f);
        c += pass_dce(f);
        total_changes += c;
        if (!c)
            break;
    }
    *dce_n = count_insns(f);
}

void compile_function(Sym *fn, Node *body, Sym **params, int nparams)
{
    int cnt[NSTAGES];
    Func *f = lower_function(fn, body, params, nparams);
    cnt[ST_RTL] = count_insns(f);
    total_changes += pass_jump(f);
    cnt[ST_JUMP] = count_insns(f);
    if (opt.verify)
        keep_code(&orig_code, fn->index, func_copy(f));
    if (opt.inline_functions)
        total_changes += pass_inline(f);
    cnt[ST_INLINE] = count_insns(f);
    cnt[ST_FOLD] = cnt[ST_CSE] = cnt[ST_DCE] = cnt[ST_INLINE];
    if (opt.optimize)
        scalar_round(f, &cnt[ST_FOLD], &cnt[ST_CSE], &cnt[ST_DCE]);
    if (opt.strength_reduce)
        total_changes += pass_strength(f);
    cnt[ST_SR] = count_insns(f);
    if (opt.unroll_loops)
        total_changes += pass_unroll(f);
    cnt[ST_UNROLL] = count_insns(f);
    cnt[ST_CSE2] = cnt[ST_UNROLL];
    if (opt.optimize && (opt.strength_reduce || opt.unroll_loops || opt.expensive)) {
        int a, b;
        scalar_round(f, &a, &b, &cnt[ST_CSE2]);
    }
    /* Cycles: the estimate for the code as it came out of the scalar passes, and after the
     * last scheduling pass (the same when neither is on).  As in the compiler this one mimics,
     * the first scheduling pass runs before the peephole pass and the second after it. */
    int before = 0, after = 0, b2 = 0;
    if (opt.schedule1)
        total_changes += pass_schedule(f, &before, &after);
    if (opt.peephole) {
        total_changes += pass_peephole(f);
        if (opt.optimize)
            total_changes += pass_dce(f);
    }
    cnt[ST_PEEP] = count_insns(f);
    if (opt.schedule2)
        total_changes += pass_schedule(f, opt.schedule1 ? &b2 : &before, &after);
    if (!opt.schedule1 && !opt.schedule2) {
        Func *g = func_copy(f);
        pass_schedule(g, &before, &after);
        func_free(g);
        after = before;
    }
    if (opt.inline_functions && cnt[ST_PEEP] <= 40 && f->frame == 0 && !has_call(f)) {
        fn->inline_body = func_copy(f);
        ninline_bodies++;
    }
    uint32_t sum = func_checksum(f);
    printf("%-10s", fn->name->s);
    for (int s = 0; s < NSTAGES; s++) {
        printf(" %s %d", stage_names[s], cnt[s]);
        totals[s] += cnt[s];
    }
    printf(" blk %d cyc %d/%d sum %08x\n", f->nb, before, after, (unsigned)sum);
    total_blocks += f->nb;
    total_cycles_before += before;
    total_cycles_after += after;
    program_sum = hash_bytes(program_sum, &sum, sizeof sum);
    ncompiled++;
    if (nlisted < opt.list_functions) {
        print_func(stdout, f);
        nlisted++;
    }
    if (opt.verify)
        keep_code(&final_code, fn->index, f);
    else
        func_free(f);
}

static int flag(const char *arg, const char *name, int *field)
{
    if (strcmp(arg, name) == 0) {
        *field = 1;
        return 1;
    }
    if (strncmp(arg, "-fno-", 5) == 0 && strcmp(arg + 5, name + 2) == 0) {
        *field = 0;
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    opt.list_functions = 2;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "-O") == 0 || strcmp(a, "-O1") == 0 || strcmp(a, "-O2") == 0)
            opt.optimize = 1;
        else if (strcmp(a, "-O0") == 0)
            opt.optimize = 0;
        else if (flag(a, "-funroll-loops", &opt.unroll_loops) || flag(a, "-fforce-mem", &opt.force_mem) ||
                 flag(a, "-fcse-follow-jumps", &opt.cse_follow_jumps) ||
                 flag(a, "-fcse-skip-blocks", &opt.cse_skip_blocks) ||
                 flag(a, "-fexpensive-optimizations", &opt.expensive) ||
                 flag(a, "-fstrength-reduce", &opt.strength_reduce) || flag(a, "-fpeephole", &opt.peephole) ||
                 flag(a, "-fschedule-insns", &opt.schedule1) || flag(a, "-fschedule-insns2", &opt.schedule2) ||
                 flag(a, "-finline-functions", &opt.inline_functions) || flag(a, "-fverify", &opt.verify))
            continue;
        else if (strncmp(a, "-list=", 6) == 0)
            opt.list_functions = atoi(a + 6);
        /* anything else: not ours, ignored */
    }

    size_t cap = 1 << 16, n = 0;
    char *src = xmalloc(cap);
    for (;;) {
        if (n == cap) {
            cap *= 2;
            src = xrealloc(src, cap);
        }
        size_t got = fread(src + n, 1, cap - n, stdin);
        n += got;
        if (got == 0)
            break;
    }
    if (ferror(stdin)) {
        fprintf(stderr, "cc1: cannot read standard input\n");
        return 1;
    }
    if (n == 0) {
        fprintf(stderr, "cc1: no input: give the preprocessed source on standard input\n");
        return 1;
    }
    lex(src, n);
    free(src);
    parse_program();
    printf("%d functions, %d data objects\n", ncompiled, nglobals);
    printf("totals:");
    for (int s = 0; s < NSTAGES; s++)
        printf(" %s %ld", stage_names[s], totals[s]);
    printf("\nblocks %ld, cycles %ld -> %ld, changes %ld, inline candidates %d\n", total_blocks,
           total_cycles_before, total_cycles_after, total_changes, ninline_bodies);
    printf("program checksum %08x\n", (unsigned)program_sum);
    if (opt.verify)
        verify_program(orig_code, final_code, nfuncs);
    return 0;
}
