/*
 * Passes that reshape code around loops and calls: strength reduction (local, and of induction
 * variables in loops), unrolling of small loops, and inlining of small leaf functions.
 *
 * Loops are the natural loops of back edges (an edge to a block that dominates its source).
 * Every pass here finds the loops afresh after each loop it changes, so no pass ever works from
 * block sets made stale by its own edits.
 */
#include "cc1.h"

static Insn make_jump(int target)
{
    Insn in = make_insn(OP_JMP, op_none(), op_none(), op_none());
    in.x = target;
    return in;
}

typedef struct Loop {
    int header;
    int *in_loop; /* per block: 1 if in this loop */
    int *blocks;
    int nblocks;
} Loop;

static void loop_free(Loop *l)
{
    free(l->in_loop);
    free(l->blocks);
}

/* The natural loop headed by h (all back edges into h together); 0 if h heads no loop. */
static int natural_loop(Func *f, int h, Loop *l)
{
    Block *hb = &f->b[h];
    int any = 0;
    for (int j = 0; j < hb->npred; j++)
        if (dominates(f, h, hb->pred[j]))
            any = 1;
    if (!any)
        return 0;
    l->header = h;
    l->in_loop = xcalloc((size_t)f->nb, sizeof *l->in_loop);
    l->blocks = xmalloc((size_t)f->nb * sizeof *l->blocks);
    l->nblocks = 0;
    int *stack = xmalloc((size_t)f->nb * sizeof *stack);
    int sp = 0;
    l->in_loop[h] = 1;
    l->blocks[l->nblocks++] = h;
    for (int j = 0; j < hb->npred; j++) {
        int p = hb->pred[j];
        if (dominates(f, h, p) && !l->in_loop[p]) {
            l->in_loop[p] = 1;
            l->blocks[l->nblocks++] = p;
            stack[sp++] = p;
        }
    }
    while (sp) {
        Block *b = &f->b[stack[--sp]];
        for (int j = 0; j < b->npred; j++) {
            int p = b->pred[j];
            if (!l->in_loop[p]) {
                l->in_loop[p] = 1;
                l->blocks[l->nblocks++] = p;
                stack[sp++] = p;
            }
        }
    }
    free(stack);
    return 1;
}

/* The loop's preheader: the single block outside the loop that enters it, ending in a jump to
 * the header.  Made when there is none. */
static int preheader(Func *f, Loop *l)
{
    int h = l->header;
    int outside = -1, count = 0;
    for (int j = 0; j < f->b[h].npred; j++) {
        int p = f->b[h].pred[j];
        if (!l->in_loop[p]) {
            outside = p;
            count++;
        }
    }
    if (count == 1 && block_term(&f->b[outside])->op == OP_JMP)
        return outside;
    int *preds = xmalloc((size_t)(f->b[h].npred ? f->b[h].npred : 1) * sizeof *preds);
    int np = 0;
    for (int j = 0; j < f->b[h].npred; j++)
        if (!l->in_loop[f->b[h].pred[j]])
            preds[np++] = f->b[h].pred[j];
    int ph = new_block(f);
    emit(f, ph, make_jump(h));
    for (int j = 0; j < np; j++)
        retarget(&f->b[preds[j]], h, ph);
    free(preds);
    return ph;
}

/* ---------------------------------------------------------------------------------------------
 * Strength reduction.
 * Local: multiplication by a power of two becomes a shift, by 2^k+1 or 2^k-1 a shift and an add
 * or subtract; signed division and remainder by a power of two become shifts with the rounding
 * correction for negative dividends.
 * In loops: for a basic induction variable i (one definition in the loop, i = i + c), each
 * i * k or i << k in the loop becomes a new register stepped by c*k next to i's step.
 */
static int reduce_insn(Func *f, Block *b, int k)
{
    Insn in = b->in[k];
    if (in.op != OP_MUL && in.op != OP_DIV && in.op != OP_MOD)
        return 0;
    if (in.op == OP_MUL && is_imm(in.a) && !is_imm(in.b)) {
        Opnd t = in.a;
        in.a = in.b;
        in.b = t;
    }
    if (!is_imm(in.b) || is_imm(in.a))
        return 0;
    int32_t v = in.b.v;
    Opnd x = in.a, d = in.d;
    if (in.op == OP_MUL) {
        if (v > 1 && (v & (v - 1)) == 0) {
            int s = 0;
            while ((1 << s) != v)
                s++;
            b->in[k] = make_insn(OP_SHL, d, x, op_imm(s));
            return 1;
        }
        if (v == -1) {
            b->in[k] = make_insn(OP_NEG, d, x, op_none());
            return 1;
        }
        for (int s = 1; s < 16; s++) {
            if (v == (1 << s) + 1 || v == (1 << s) - 1) {
                Opnd t = op_reg(new_reg(f));
                b->in[k] = make_insn(OP_SHL, t, x, op_imm(s));
                insert_insn(b, k + 1, make_insn(v == (1 << s) + 1 ? OP_ADD : OP_SUB, d, t, x));
                return 1;
            }
        }
        return 0;
    }
    if (v < 2 || (v & (v - 1)) != 0)
        return 0;
    int s = 0;
    while ((1 << s) != v)
        s++;
    /* q = (x + ((x >> 31) >>> (32 - s))) >> s rounds toward zero like the division. */
    Opnd sign = op_reg(new_reg(f)), bias = op_reg(new_reg(f)), sum = op_reg(new_reg(f));
    b->in[k] = make_insn(OP_SHR, sign, x, op_imm(31));
    insert_insn(b, k + 1, make_insn(OP_SRL, bias, sign, op_imm(32 - s)));
    insert_insn(b, k + 2, make_insn(OP_ADD, sum, x, bias));
    if (in.op == OP_DIV) {
        insert_insn(b, k + 3, make_insn(OP_SHR, d, sum, op_imm(s)));
    } else {
        Opnd masked = op_reg(new_reg(f));
        insert_insn(b, k + 3, make_insn(OP_AND, masked, sum, op_imm(-v)));
        insert_insn(b, k + 4, make_insn(OP_SUB, d, x, masked));
    }
    return 1;
}

typedef struct Derived {
    int iv, op;
    int32_t k;
    int reg;
} Derived;

static int reduce_loop(Func *f, Loop *l)
{
    int nr = f->nregs;
    int *ndefs = xcalloc((size_t)nr, sizeof *ndefs);
    int *def_blk = xmalloc((size_t)nr * sizeof *def_blk);
    for (int j = 0; j < l->nblocks; j++) {
        Block *b = &f->b[l->blocks[j]];
        for (int k = 0; k < b->n; k++) {
            int d = insn_def(&b->in[k]);
            if (d >= 0) {
                ndefs[d]++;
                def_blk[d] = l->blocks[j];
            }
        }
    }
    /* step[i]: the constant step of basic induction variable i, or 0. */
    int32_t *step = xcalloc((size_t)nr, sizeof *step);
    int nbasic = 0;
    for (int r = 0; r < nr; r++) {
        if (ndefs[r] != 1)
            continue;
        Block *b = &f->b[def_blk[r]];
        for (int k = 0; k < b->n; k++) {
            Insn *in = &b->in[k];
            if (insn_def(in) != r)
                continue;
            if ((in->op == OP_ADD || in->op == OP_SUB) && is_reg(in->a) && in->a.v == r && is_imm(in->b) && in->b.v != 0) {
                step[r] = in->op == OP_ADD ? in->b.v : eval_unary(OP_NEG, in->b.v);
                nbasic++;
            }
        }
    }
    int changes = 0;
    if (nbasic) {
        Derived der[32];
        int nder = 0;
        int ph = -1;
        for (int j = 0; j < l->nblocks; j++) {
            Block *b = &f->b[l->blocks[j]];
            for (int k = 0; k < b->n; k++) {
                Insn *in = &b->in[k];
                if (in->op != OP_MUL && in->op != OP_SHL)
                    continue;
                Opnd iv = in->a, c = in->b;
                if (in->op == OP_MUL && is_imm(iv)) {
                    iv = in->b;
                    c = in->a;
                }
                if (!is_reg(iv) || !is_imm(c) || iv.v >= nr || !step[iv.v] || in->d.v == iv.v)
                    continue;
                int found = -1;
                for (int m = 0; m < nder; m++)
                    if (der[m].iv == iv.v && der[m].op == in->op && der[m].k == c.v)
                        found = m;
                if (found < 0) {
                    if (nder == 32)
                        continue;
                    if (ph < 0) {
                        ph = preheader(f, l);
                        b = &f->b[l->blocks[j]];
                        in = &b->in[k];
                    }
                    found = nder++;
                    der[found].iv = iv.v;
                    der[found].op = in->op;
                    der[found].k = c.v;
                    der[found].reg = new_reg(f);
                    Block *pb = &f->b[ph];
                    insert_insn(pb, pb->n - 1, make_insn(in->op, op_reg(der[found].reg), iv, c));
                    b = &f->b[l->blocks[j]];
                    in = &b->in[k];
                }
                *in = make_insn(OP_MOV, in->d, op_reg(der[found].reg), op_none());
                changes++;
            }
        }
        /* Step each new register right after its induction variable. */
        for (int m = 0; m < nder; m++) {
            int iv = der[m].iv;
            Block *b = &f->b[def_blk[iv]];
            for (int k = 0; k < b->n; k++) {
                if (insn_def(&b->in[k]) != iv)
                    continue;
                int32_t inc = der[m].op == OP_MUL ? eval_binary(OP_MUL, step[iv], der[m].k)
                                                  : eval_binary(OP_SHL, step[iv], der[m].k);
                insert_insn(b, k + 1, make_insn(OP_ADD, op_reg(der[m].reg), op_reg(der[m].reg), op_imm(inc)));
                break;
            }
        }
    }
    free(ndefs);
    free(def_blk);
    free(step);
    return changes;
}

/* Applies fn to each natural loop once, finding the loops again after every change. */
static int for_each_loop(Func *f, int (*fn)(Func *, Loop *))
{
    int changes = 0;
    int *done = NULL;
    int ndone = 0, capdone = 0;
    for (;;) {
        remove_unreachable(f);
        cfg_analyse(f);
        int changed = 0;
        /* Innermost first: a loop's blocks come later in reverse postorder than its header, so
         * visiting headers from the last one back reaches inner loops before outer ones. */
        for (int k = f->nrpo - 1; k >= 0 && !changed; k--) {
            int h = f->rpo_order[k];
            int seen = 0;
            for (int j = 0; j < ndone; j++)
                if (done[j] == h)
                    seen = 1;
            if (seen)
                continue;
            Loop l;
            if (!natural_loop(f, h, &l))
                continue;
            if (ndone == capdone) {
                capdone = capdone ? capdone * 2 : 16;
                done = xrealloc(done, (size_t)capdone * sizeof *done);
            }
            done[ndone++] = h;
            int c = fn(f, &l);
            loop_free(&l);
            if (c) {
                changes += c;
                changed = 1;
            }
        }
        if (!changed)
            break;
    }
    free(done);
    return changes;
}

int pass_strength(Func *f)
{
    int changes = 0;
    for (int i = 0; i < f->nb; i++) {
        Block *b = &f->b[i];
        for (int k = 0; k < b->n; k++)
            changes += reduce_insn(f, b, k);
    }
    changes += for_each_loop(f, reduce_loop);
    return changes;
}

/* ---------------------------------------------------------------------------------------------
 * Loop unrolling, for loops of a header block (the test) and one body block.
 * When the trip count is known at compile time (constant start, constant bound, constant step,
 * a header that only tests) and the factor divides it, the copies follow each other with no
 * tests between; otherwise each copy is followed by a copy of the header's test.
 */
static int trip_count(Func *f, Loop *l, int h, int body, int ph)
{
    Block *hb = &f->b[h], *bb = &f->b[body];
    if (hb->n != 2)
        return -1;
    Insn *cmp = &hb->in[0], *br = &hb->in[1];
    if (!is_reg(br->a) || insn_def(cmp) != br->a.v || br->x != body)
        return -1;
    if (cmp->op < OP_NE || cmp->op > OP_GE || !is_reg(cmp->a) || !is_imm(cmp->b))
        return -1;
    int t = br->a.v, i = cmp->a.v;
    int32_t bound = cmp->b.v, stepv = 0;
    int ndef = 0;
    for (int k = 0; k < bb->n; k++) {
        Insn *in = &bb->in[k];
        Opnd *u[20];
        int nu = insn_uses(f, in, u, 20);
        for (int j = 0; j < nu; j++)
            if (u[j]->kind == OK_REG && u[j]->v == t)
                return -1;
        if (insn_def(in) == t)
            return -1;
        if (insn_def(in) == i) {
            ndef++;
            if ((in->op != OP_ADD && in->op != OP_SUB) || !is_reg(in->a) || in->a.v != i || !is_imm(in->b))
                return -1;
            stepv = in->op == OP_ADD ? in->b.v : eval_unary(OP_NEG, in->b.v);
        }
    }
    if (ndef != 1 || stepv == 0)
        return -1;
    /* The start value: the last assignment of i in the preheader. */
    Block *pb = &f->b[ph];
    int found = 0;
    int32_t v = 0;
    for (int k = pb->n - 1; k >= 0; k--) {
        if (insn_def(&pb->in[k]) == i) {
            if (pb->in[k].op == OP_MOV && is_imm(pb->in[k].a)) {
                v = pb->in[k].a.v;
                found = 1;
            }
            break;
        }
    }
    (void)l;
    if (!found)
        return -1;
    int n = 0;
    while (eval_binary(cmp->op, v, bound)) {
        if (++n > 4096)
            return -1;
        v = eval_binary(OP_ADD, v, stepv);
    }
    return n;
}

static int unroll_loop(Func *f, Loop *l)
{
    if (l->nblocks != 2)
        return 0;
    int h = l->header;
    int body = l->blocks[0] == h ? l->blocks[1] : l->blocks[0];
    Block *hb = &f->b[h], *bb = &f->b[body];
    Insn *ht = block_term(hb), *bt = block_term(bb);
    if (ht->op != OP_BR || bt->op != OP_JMP || bt->x != h || bb->npred != 1 || hb->npred != 2)
        return 0;
    int exit = ht->x == body ? ht->y : ht->x;
    if (exit == body || l->in_loop[exit])
        return 0;
    int hn = hb->n - 1, bn = bb->n - 1;
    if (bn == 0 || hn + bn > 24 || count_insns(f) > 4000)
        return 0;
    for (int k = 0; k < bn; k++)
        if (bb->in[k].op == OP_CALL)
            return 0;
    int factor = hn + bn <= 10 ? 4 : 2;
    int ph = preheader(f, l);
    hb = &f->b[h];
    bb = &f->b[body];
    int trips = trip_count(f, l, h, body, ph);
    if (trips == 0)
        return 0;
    Insn *copy = xmalloc((size_t)(bn + hn + 1) * sizeof *copy);
    memcpy(copy, bb->in, (size_t)bn * sizeof *copy);
    Insn htest[8];
    int nht = hn + 1;
    if (nht > 8) {
        free(copy);
        return 0;
    }
    memcpy(htest, hb->in, (size_t)nht * sizeof *htest);
    if (trips > 0 && trips % factor == 0) {
        bb->n = 0;
        for (int u = 0; u < factor; u++)
            for (int k = 0; k < bn; k++)
                emit(f, body, copy[k]);
        emit(f, body, make_jump(h));
    } else {
        /* body, test, body, test, ..., body, jump back */
        int prev = body;
        bb->n = bn;
        for (int u = 1; u < factor; u++) {
            int next = new_block(f);
            for (int k = 0; k < hn; k++)
                emit(f, prev, htest[k]);
            Insn br = htest[hn];
            if (br.x == body)
                br.x = next;
            else
                br.y = next;
            emit(f, prev, br);
            for (int k = 0; k < bn; k++)
                emit(f, next, copy[k]);
            prev = next;
        }
        emit(f, prev, make_jump(h));
    }
    free(copy);
    return 1;
}

int pass_unroll(Func *f) { return for_each_loop(f, unroll_loop); }

/* ---------------------------------------------------------------------------------------------
 * Inlining of small leaf functions (recorded by the driver when they were compiled, in their
 * final form).  The call's block is split; the callee's blocks are copied in with registers,
 * frame slots and block numbers moved past the caller's; parameters become copies of the
 * arguments and each return a copy to the call's result and a jump to the rest of the block.
 */
#define INLINE_GROWTH_LIMIT 3000

static void shift_opnd(Opnd *o, int rbase, int slotbase)
{
    if (o->kind == OK_REG)
        o->v += rbase;
    else if (o->kind == OK_SLOT)
        o->off += slotbase;
}

static void inline_call(Func *f, int bi, int k, const Func *g)
{
    Insn call = f->b[bi].in[k];
    int cont = new_block(f);
    Block *b = &f->b[bi];
    for (int j = k + 1; j < b->n; j++)
        emit(f, cont, f->b[bi].in[j]);
    b = &f->b[bi];
    b->n = k;
    int rbase = f->nregs;
    f->nregs += g->nregs;
    int slotbase = (f->frame + 3) & ~3;
    f->frame = slotbase + g->frame;
    int bbase = f->nb;
    for (int i = 0; i < call.nargs; i++)
        emit(f, bi, make_insn(OP_MOV, op_reg(rbase + i), f->pool[call.x + i], op_none()));
    emit(f, bi, make_jump(bbase));
    for (int gi = 0; gi < g->nb; gi++)
        new_block(f);
    for (int gi = 0; gi < g->nb; gi++) {
        const Block *gb = &g->b[gi];
        for (int j = 0; j < gb->n; j++) {
            Insn in = gb->in[j];
            shift_opnd(&in.d, rbase, slotbase);
            shift_opnd(&in.a, rbase, slotbase);
            shift_opnd(&in.b, rbase, slotbase);
            if (in.op == OP_JMP || in.op == OP_BR) {
                in.x += bbase;
                in.y += bbase;
            }
            if (in.op == OP_RET) {
                if (call.d.kind == OK_REG && in.a.kind != OK_NONE)
                    emit(f, bbase + gi, make_insn(OP_MOV, call.d, in.a, op_none()));
                in = make_jump(cont);
            }
            emit(f, bbase + gi, in);
        }
    }
}

int pass_inline(Func *f)
{
    int changes = 0;
    for (int bi = 0; bi < f->nb; bi++) {
        for (int k = 0; k < f->b[bi].n; k++) {
            Insn *in = &f->b[bi].in[k];
            if (in->op != OP_CALL)
                continue;
            const Func *g = funcs[in->a.v]->inline_body;
            if (!g || g == f || count_insns(f) + count_insns(g) > INLINE_GROWTH_LIMIT)
                continue;
            inline_call(f, bi, k, g);
            changes++;
            break;
        }
    }
    if (changes)
        pass_jump(f);
    return changes;
}
