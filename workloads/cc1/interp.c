/*
 * A checking interpreter for the intermediate code (-fverify).  It runs main() of the program
 * as lowered and again as optimised, each in a fresh memory image, and compares main's result
 * and the final contents of all global data.  Any pass that changes what the program computes
 * shows up as a mismatch; the compiler's own listing cannot show that.
 *
 * Memory is one flat byte array; every address is taken modulo its size, so a wild access in a
 * faulty program reads or writes garbage but never leaves the array.
 */
#include "cc1.h"

#define MEM_SIZE (1u << 22)
#define STEP_LIMIT 400000000L
#define DEPTH_LIMIT 2000

static unsigned char *mem;
static int32_t *gaddr;
static uint32_t data_end;
static long steps;
static int failed;
static const char *failure;

static int32_t load_word(uint32_t a)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = (v << 8) | mem[(a + (uint32_t)i) & (MEM_SIZE - 1)];
    return (int32_t)v;
}

static void store_word(uint32_t a, int32_t v)
{
    uint32_t u = (uint32_t)v;
    for (int i = 0; i < 4; i++)
        mem[(a + (uint32_t)i) & (MEM_SIZE - 1)] = (unsigned char)(u >> (8 * i));
}

static void layout_globals(void)
{
    memset(mem, 0, MEM_SIZE);
    uint32_t a = 4096;
    for (int i = 0; i < nglobals; i++) {
        Sym *g = globals[i];
        gaddr[i] = (int32_t)a;
        Type *e = g->ty;
        while (e->kind == TY_ARRAY)
            e = e->base;
        for (int k = 0; k < g->ninit; k++) {
            if (e->size == 1)
                mem[(a + (uint32_t)k) & (MEM_SIZE - 1)] = (unsigned char)g->init[k];
            else
                store_word(a + 4u * (uint32_t)k, g->init[k]);
        }
        a += ((uint32_t)g->ty->size + 3u) & ~3u;
    }
    data_end = a;
}

static int32_t run(Func **code, int fi, const int32_t *args, int nargs, uint32_t sp, int depth)
{
    Func *f = code[fi];
    if (!f) {
        failed = 1;
        failure = "call of a function that has no body";
        return 0;
    }
    if (depth > DEPTH_LIMIT) {
        failed = 1;
        failure = "calls nested too deeply";
        return 0;
    }
    int32_t *r = xcalloc((size_t)(f->nregs ? f->nregs : 1), sizeof *r);
    for (int i = 0; i < nargs && i < f->nregs; i++)
        r[i] = args[i];
    uint32_t fp = (sp - (uint32_t)f->frame - 16u) & ~7u;
    int blk = 0;
    int32_t result = 0;
    while (!failed) {
        Block *b = &f->b[blk];
        int next = -1;
        for (int k = 0; k < b->n && !failed; k++) {
            Insn *in = &b->in[k];
            if (++steps > STEP_LIMIT) {
                failed = 1;
                failure = "step limit reached";
                break;
            }
            int32_t va = 0, vb = 0;
            Opnd *ops[2] = {&in->a, &in->b};
            int32_t *vals[2] = {&va, &vb};
            for (int j = 0; j < 2; j++) {
                Opnd *o = ops[j];
                switch (o->kind) {
                case OK_REG: *vals[j] = r[o->v]; break;
                case OK_IMM: *vals[j] = o->v; break;
                case OK_GLOB: *vals[j] = (int32_t)((uint32_t)gaddr[o->v] + (uint32_t)o->off); break;
                case OK_SLOT: *vals[j] = (int32_t)(fp + (uint32_t)o->off); break;
                default: break;
                }
            }
            int32_t res = 0;
            switch (in->op) {
            case OP_NOP:
                continue;
            case OP_MOV:
                res = va;
                break;
            case OP_LDW:
                res = load_word((uint32_t)va);
                break;
            case OP_LDB:
                res = (int32_t)(signed char)mem[(uint32_t)va & (MEM_SIZE - 1)];
                break;
            case OP_STW:
                store_word((uint32_t)va, vb);
                continue;
            case OP_STB:
                mem[(uint32_t)va & (MEM_SIZE - 1)] = (unsigned char)vb;
                continue;
            case OP_CALL: {
                int32_t cargs[16];
                for (int i = 0; i < in->nargs && i < 16; i++) {
                    Opnd o = f->pool[in->x + i];
                    cargs[i] = o.kind == OK_REG ? r[o.v]
                             : o.kind == OK_GLOB ? (int32_t)((uint32_t)gaddr[o.v] + (uint32_t)o.off)
                             : o.kind == OK_SLOT ? (int32_t)(fp + (uint32_t)o.off)
                             : o.v;
                }
                res = run(code, in->a.v, cargs, in->nargs, fp, depth + 1);
                if (in->d.kind != OK_REG)
                    continue;
                break;
            }
            case OP_JMP:
                next = in->x;
                continue;
            case OP_BR:
                next = va ? in->x : in->y;
                continue;
            case OP_RET:
                result = va;
                free(r);
                return result;
            default:
                res = is_unary(in->op) ? eval_unary(in->op, va) : eval_binary(in->op, va, vb);
                break;
            }
            r[in->d.v] = res;
        }
        if (failed)
            break;
        if (next < 0) {
            failed = 1;
            failure = "block without a terminator";
            break;
        }
        blk = next;
    }
    free(r);
    return 0;
}

static int find_main(void)
{
    for (int i = 0; i < nfuncs; i++)
        if (strcmp(funcs[i]->name->s, "main") == 0)
            return i;
    return -1;
}

void verify_program(Func **original, Func **optimised, int n)
{
    (void)n;
    int m = find_main();
    if (m < 0) {
        printf("verify: no main\n");
        return;
    }
    mem = xmalloc(MEM_SIZE);
    gaddr = xmalloc((size_t)(nglobals ? nglobals : 1) * sizeof *gaddr);
    int32_t res[2];
    uint32_t sum[2];
    long nsteps[2];
    const char *fail[2];
    for (int pass = 0; pass < 2; pass++) {
        layout_globals();
        steps = 0;
        failed = 0;
        failure = NULL;
        res[pass] = run(pass ? optimised : original, m, NULL, 0, MEM_SIZE - 64, 0);
        sum[pass] = hash_bytes(2166136261u, mem + 4096, data_end - 4096);
        nsteps[pass] = steps;
        fail[pass] = failed ? failure : NULL;
    }
    printf("verify: original main() = %d, data %08x, %ld steps%s%s\n", res[0], (unsigned)sum[0], nsteps[0],
           fail[0] ? ", " : "", fail[0] ? fail[0] : "");
    printf("verify: optimised main() = %d, data %08x, %ld steps%s%s\n", res[1], (unsigned)sum[1], nsteps[1],
           fail[1] ? ", " : "", fail[1] ? fail[1] : "");
    int ok = !fail[0] && !fail[1] && res[0] == res[1] && sum[0] == sum[1];
    printf("verify: %s\n", ok ? "same results" : "RESULTS DIFFER");
    free(mem);
    free(gaddr);
    if (!ok)
        exit(3);
}
