/*
 * Control-flow graph bookkeeping shared by the passes: blocks and instructions, predecessors,
 * reverse postorder, dominators (Cooper, Harvey and Kennedy's iterative algorithm), removal of
 * unreachable blocks and liveness of registers.
 */
#include "cc1.h"

Func *func_new(Sym *sym)
{
    Func *f = xcalloc(1, sizeof *f);
    f->sym = sym;
    return f;
}

void func_free(Func *f)
{
    if (!f)
        return;
    for (int i = 0; i < f->nb; i++) {
        free(f->b[i].in);
        free(f->b[i].pred);
    }
    free(f->b);
    free(f->pool);
    free(f->rpo_order);
    free(f);
}

Func *func_copy(const Func *f)
{
    Func *g = xmalloc(sizeof *g);
    *g = *f;
    g->b = xmalloc((size_t)(f->nb ? f->nb : 1) * sizeof *g->b);
    g->capb = f->nb;
    for (int i = 0; i < f->nb; i++) {
        Block *d = &g->b[i];
        const Block *s = &f->b[i];
        *d = *s;
        d->cap = s->n ? s->n : 1;
        d->in = xmalloc((size_t)d->cap * sizeof *d->in);
        if (s->n)
            memcpy(d->in, s->in, (size_t)s->n * sizeof *s->in);
        d->pred = NULL;
        d->npred = d->cappred = 0;
    }
    g->pool = xmalloc((size_t)(f->npool ? f->npool : 1) * sizeof *g->pool);
    if (f->npool)
        memcpy(g->pool, f->pool, (size_t)f->npool * sizeof *f->pool);
    g->cappool = f->npool;
    g->rpo_order = NULL;
    g->nrpo = 0;
    return g;
}

int new_block(Func *f)
{
    if (f->nb == f->capb) {
        f->capb = f->capb ? f->capb * 2 : 16;
        f->b = xrealloc(f->b, (size_t)f->capb * sizeof *f->b);
    }
    Block *b = &f->b[f->nb];
    memset(b, 0, sizeof *b);
    b->rpo = -1;
    b->idom = -1;
    return f->nb++;
}

Insn *emit(Func *f, int blk, Insn in)
{
    Block *b = &f->b[blk];
    if (b->n == b->cap) {
        b->cap = b->cap ? b->cap * 2 : 8;
        b->in = xrealloc(b->in, (size_t)b->cap * sizeof *b->in);
    }
    b->in[b->n] = in;
    return &b->in[b->n++];
}

void insert_insn(Block *b, int pos, Insn in)
{
    if (b->n == b->cap) {
        b->cap = b->cap ? b->cap * 2 : 8;
        b->in = xrealloc(b->in, (size_t)b->cap * sizeof *b->in);
    }
    memmove(&b->in[pos + 1], &b->in[pos], (size_t)(b->n - pos) * sizeof *b->in);
    b->in[pos] = in;
    b->n++;
}

int new_reg(Func *f) { return f->nregs++; }

Insn *block_term(Block *b) { return &b->in[b->n - 1]; }

int successors(const Block *b, int succ[2])
{
    const Insn *t = &b->in[b->n - 1];
    if (t->op == OP_JMP) {
        succ[0] = t->x;
        return 1;
    }
    if (t->op == OP_BR) {
        succ[0] = t->x;
        succ[1] = t->y;
        return t->x == t->y ? 1 : 2;
    }
    return 0;
}

void retarget(Block *b, int from, int to)
{
    Insn *t = block_term(b);
    if ((t->op == OP_JMP || t->op == OP_BR) && t->x == from)
        t->x = to;
    if (t->op == OP_BR && t->y == from)
        t->y = to;
}

static void add_pred(Block *b, int p)
{
    if (b->npred == b->cappred) {
        b->cappred = b->cappred ? b->cappred * 2 : 4;
        b->pred = xrealloc(b->pred, (size_t)b->cappred * sizeof *b->pred);
    }
    b->pred[b->npred++] = p;
}

/* Depth-first search with an explicit stack: generated functions can nest deeply enough that
 * recursion per block is not wise. */
static void compute_rpo(Func *f)
{
    int nb = f->nb;
    int *stack = xmalloc((size_t)nb * 2 * sizeof *stack);
    int *post = xmalloc((size_t)nb * sizeof *post);
    int npost = 0, sp = 0;
    for (int i = 0; i < nb; i++) {
        f->b[i].mark = 0;
        f->b[i].rpo = -1;
    }
    stack[sp++] = 0;
    stack[sp++] = 0;
    f->b[0].mark = 1;
    while (sp) {
        int blk = stack[sp - 2];
        int k = stack[sp - 1];
        int succ[2];
        int ns = successors(&f->b[blk], succ);
        if (k < ns) {
            stack[sp - 1] = k + 1;
            int s = succ[k];
            if (!f->b[s].mark) {
                f->b[s].mark = 1;
                stack[sp++] = s;
                stack[sp++] = 0;
            }
        } else {
            post[npost++] = blk;
            sp -= 2;
        }
    }
    free(f->rpo_order);
    f->rpo_order = xmalloc((size_t)(npost ? npost : 1) * sizeof *f->rpo_order);
    for (int i = 0; i < npost; i++) {
        f->rpo_order[i] = post[npost - 1 - i];
        f->b[f->rpo_order[i]].rpo = i;
    }
    f->nrpo = npost;
    free(stack);
    free(post);
}

static int intersect(Func *f, int a, int b)
{
    while (a != b) {
        while (f->b[a].rpo > f->b[b].rpo)
            a = f->b[a].idom;
        while (f->b[b].rpo > f->b[a].rpo)
            b = f->b[b].idom;
    }
    return a;
}

void cfg_analyse(Func *f)
{
    compute_rpo(f);
    for (int i = 0; i < f->nb; i++) {
        f->b[i].npred = 0;
        f->b[i].idom = -1;
    }
    for (int k = 0; k < f->nrpo; k++) {
        int i = f->rpo_order[k];
        int succ[2];
        int ns = successors(&f->b[i], succ);
        for (int j = 0; j < ns; j++)
            add_pred(&f->b[succ[j]], i);
    }
    f->b[0].idom = 0;
    int changed = 1;
    while (changed) {
        changed = 0;
        for (int k = 1; k < f->nrpo; k++) {
            int i = f->rpo_order[k];
            Block *b = &f->b[i];
            int nd = -1;
            for (int j = 0; j < b->npred; j++) {
                int p = b->pred[j];
                if (f->b[p].idom < 0)
                    continue;
                nd = nd < 0 ? p : intersect(f, p, nd);
            }
            if (nd != b->idom) {
                b->idom = nd;
                changed = 1;
            }
        }
    }
}

int dominates(const Func *f, int a, int b)
{
    if (f->b[b].rpo < 0)
        return 0;
    while (b != a) {
        if (b == 0)
            return a == 0;
        b = f->b[b].idom;
    }
    return 1;
}

/* Drops the blocks that cannot be reached from the entry and renumbers the rest in their old
 * order; returns how many went. */
int remove_unreachable(Func *f)
{
    compute_rpo(f);
    int *map = xmalloc((size_t)f->nb * sizeof *map);
    int n = 0, removed = 0;
    for (int i = 0; i < f->nb; i++) {
        if (f->b[i].rpo >= 0) {
            map[i] = n;
            f->b[n++] = f->b[i];
        } else {
            map[i] = -1;
            free(f->b[i].in);
            free(f->b[i].pred);
            removed++;
        }
    }
    f->nb = n;
    for (int i = 0; i < n; i++) {
        Insn *t = block_term(&f->b[i]);
        if (t->op == OP_JMP || t->op == OP_BR)
            t->x = map[t->x];
        if (t->op == OP_BR)
            t->y = map[t->y];
    }
    free(map);
    if (removed)
        compute_rpo(f);
    return removed;
}

int count_insns(const Func *f)
{
    int n = 0;
    for (int i = 0; i < f->nb; i++)
        n += f->b[i].n;
    return n;
}

int insn_uses(Func *f, Insn *in, Opnd **uses, int max)
{
    int n = 0;
    switch (in->op) {
    case OP_CALL:
        for (int i = 0; i < in->nargs && n < max; i++)
            uses[n++] = &f->pool[in->x + i];
        break;
    case OP_JMP:
    case OP_NOP:
        break;
    default:
        if (in->a.kind != OK_NONE && in->a.kind != OK_FUNC)
            uses[n++] = &in->a;
        if (in->b.kind != OK_NONE)
            uses[n++] = &in->b;
        break;
    }
    return n;
}

int insn_def(const Insn *in)
{
    return in->d.kind == OK_REG ? in->d.v : -1;
}

static void bits_init(Bits *s, int n)
{
    s->nwords = (n + 63) / 64;
    s->w = xcalloc((size_t)(s->nwords ? s->nwords : 1), sizeof *s->w);
}

void liveness(Func *f, Liveness *lv)
{
    int nb = f->nb;
    lv->nb = nb;
    lv->nregs = f->nregs;
    lv->in = xmalloc((size_t)nb * sizeof *lv->in);
    lv->out = xmalloc((size_t)nb * sizeof *lv->out);
    Bits *use = xmalloc((size_t)nb * sizeof *use);
    Bits *def = xmalloc((size_t)nb * sizeof *def);
    for (int i = 0; i < nb; i++) {
        bits_init(&lv->in[i], f->nregs);
        bits_init(&lv->out[i], f->nregs);
        bits_init(&use[i], f->nregs);
        bits_init(&def[i], f->nregs);
        Block *b = &f->b[i];
        for (int k = 0; k < b->n; k++) {
            Opnd *u[20];
            int nu = insn_uses(f, &b->in[k], u, 20);
            for (int j = 0; j < nu; j++)
                if (u[j]->kind == OK_REG && !bit_get(&def[i], u[j]->v))
                    bit_set(&use[i], u[j]->v);
            int d = insn_def(&b->in[k]);
            if (d >= 0)
                bit_set(&def[i], d);
        }
    }
    compute_rpo(f);
    int changed = 1;
    while (changed) {
        changed = 0;
        for (int k = f->nrpo - 1; k >= 0; k--) {
            int i = f->rpo_order[k];
            Bits *out = &lv->out[i], *in = &lv->in[i];
            int succ[2];
            int ns = successors(&f->b[i], succ);
            for (int j = 0; j < ns; j++) {
                Bits *si = &lv->in[succ[j]];
                for (int w = 0; w < out->nwords; w++)
                    out->w[w] |= si->w[w];
            }
            for (int w = 0; w < in->nwords; w++) {
                uint64_t v = use[i].w[w] | (out->w[w] & ~def[i].w[w]);
                if (v != in->w[w]) {
                    in->w[w] = v;
                    changed = 1;
                }
            }
        }
    }
    for (int i = 0; i < nb; i++) {
        free(use[i].w);
        free(def[i].w);
    }
    free(use);
    free(def);
}

void liveness_free(Liveness *lv)
{
    for (int i = 0; i < lv->nb; i++) {
        free(lv->in[i].w);
        free(lv->out[i].w);
    }
    free(lv->in);
    free(lv->out);
}
