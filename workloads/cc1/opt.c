/*
 * The scalar passes: jump optimisation, constant folding, common-subexpression elimination,
 * dead-code elimination and the peephole pass.  Each returns how many changes it made, which
 * the driver uses to decide whether another round is worth it.
 */
#include "cc1.h"

static void to_mov(Insn *in, Opnd src)
{
    Opnd d = in->d;
    *in = make_insn(OP_MOV, d, src, op_none());
}

static void to_nop(Insn *in) { *in = make_insn(OP_NOP, op_none(), op_none(), op_none()); }

/* Removes the NOPs a pass left behind; returns how many. */
static int sweep_nops(Func *f)
{
    int removed = 0;
    for (int i = 0; i < f->nb; i++) {
        Block *b = &f->b[i];
        int k = 0;
        for (int j = 0; j < b->n; j++) {
            if (b->in[j].op == OP_NOP) {
                removed++;
                continue;
            }
            b->in[k++] = b->in[j];
        }
        b->n = k;
    }
    return removed;
}

static int is_const_opnd(Opnd o) { return o.kind == OK_IMM || o.kind == OK_GLOB || o.kind == OK_SLOT; }
static int is_addr_opnd(Opnd o) { return o.kind == OK_GLOB || o.kind == OK_SLOT; }

/* ---------------------------------------------------------------------------------------------
 * Jump optimisation: constant branches become jumps, jumps to jumps are threaded, a block whose
 * only predecessor jumps to it is merged into that predecessor, jumps to a lone return become
 * the return, and blocks no longer reached are dropped.
 */
static int chase(Func *f, int t)
{
    for (int k = 0; k < 8; k++) {
        Block *b = &f->b[t];
        if (b->n != 1 || b->in[0].op != OP_JMP || b->in[0].x == t)
            break;
        t = b->in[0].x;
    }
    return t;
}

int pass_jump(Func *f)
{
    int total = 0;
    for (int round = 0; round < 16; round++) {
        int changes = 0;
        for (int i = 0; i < f->nb; i++) {
            Insn *t = block_term(&f->b[i]);
            if (t->op == OP_BR && (is_imm(t->a) || is_addr_opnd(t->a))) {
                int target = (is_imm(t->a) && t->a.v == 0) ? t->y : t->x;
                *t = make_insn(OP_JMP, op_none(), op_none(), op_none());
                t->x = target;
                changes++;
            }
            if (t->op == OP_BR && t->x == t->y) {
                int target = t->x;
                *t = make_insn(OP_JMP, op_none(), op_none(), op_none());
                t->x = target;
                changes++;
            }
            if (t->op == OP_JMP || t->op == OP_BR) {
                int nx = chase(f, t->x);
                if (nx != t->x) {
                    t->x = nx;
                    changes++;
                }
            }
            if (t->op == OP_BR) {
                int ny = chase(f, t->y);
                if (ny != t->y) {
                    t->y = ny;
                    changes++;
                }
            }
        }
        changes += remove_unreachable(f);
        cfg_analyse(f);
        for (int i = 0; i < f->nb; i++)
            f->b[i].mark = 0;
        for (int i = 0; i < f->nb; i++) {
            Block *b = &f->b[i];
            if (b->mark || b->rpo < 0)
                continue;
            Insn *t = block_term(b);
            if (t->op != OP_JMP)
                continue;
            int s = t->x;
            Block *sb = &f->b[s];
            if (s == i || s == 0 || sb->mark)
                continue;
            if (sb->npred == 1) {
                /* Merge: the successor's code follows ours. */
                b->n--;
                for (int k = 0; k < sb->n; k++)
                    emit(f, i, sb->in[k]);
                sb->mark = 1;
                b = &f->b[i];
                changes++;
            } else if (sb->n == 1 && sb->in[0].op == OP_RET) {
                *t = sb->in[0];
                changes++;
            }
        }
        total += changes;
        if (!changes)
            break;
    }
    remove_unreachable(f);
    return total;
}

/* ---------------------------------------------------------------------------------------------
 * Constant folding and algebraic simplification of one instruction whose operands have already
 * been replaced by what is known about them.  Shared by the folding pass and CSE.  Returns 1 when
 * the instruction changed.
 */
static int simplify(Insn *in)
{
    int op = in->op;
    if (is_binary(op)) {
        if (is_commutative(op) && is_const_opnd(in->a) && !is_const_opnd(in->b)) {
            Opnd t = in->a;
            in->a = in->b;
            in->b = t;
        }
        Opnd a = in->a, b = in->b;
        if (is_imm(a) && is_imm(b)) {
            to_mov(in, op_imm(eval_binary(op, a.v, b.v)));
            return 1;
        }
        if (is_addr_opnd(a) && is_imm(b) && (op == OP_ADD || op == OP_SUB)) {
            Opnd r = a;
            r.off = eval_binary(op, a.off, b.v);
            to_mov(in, r);
            return 1;
        }
        if (is_imm(a) && is_addr_opnd(b) && op == OP_ADD) {
            Opnd r = b;
            r.off = eval_binary(OP_ADD, b.off, a.v);
            to_mov(in, r);
            return 1;
        }
        if (is_imm(b)) {
            int32_t v = b.v;
            switch (op) {
            case OP_ADD: case OP_SUB: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR: case OP_SRL:
                if (v == 0 || ((op == OP_SHL || op == OP_SHR || op == OP_SRL) && (v & 31) == 0)) {
                    to_mov(in, a);
                    return 1;
                }
                if (op == OP_OR && v == -1) {
                    to_mov(in, op_imm(-1));
                    return 1;
                }
                break;
            case OP_MUL:
                if (v == 1) {
                    to_mov(in, a);
                    return 1;
                }
                if (v == 0) {
                    to_mov(in, op_imm(0));
                    return 1;
                }
                break;
            case OP_DIV:
                if (v == 1) {
                    to_mov(in, a);
                    return 1;
                }
                if (v == 0) {
                    to_mov(in, op_imm(0));
                    return 1;
                }
                break;
            case OP_MOD:
                if (v == 1 || v == -1 || v == 0) {
                    to_mov(in, op_imm(0));
                    return 1;
                }
                break;
            case OP_AND:
                if (v == 0) {
                    to_mov(in, op_imm(0));
                    return 1;
                }
                if (v == -1) {
                    to_mov(in, a);
                    return 1;
                }
                break;
            default:
                break;
            }
        }
        if (is_imm(a) && a.v == 0 && (op == OP_SHL || op == OP_SHR || op == OP_SRL || op == OP_DIV || op == OP_MOD)) {
            to_mov(in, op_imm(0));
            return 1;
        }
        if (is_imm(a) && a.v == 0 && op == OP_SUB) {
            *in = make_insn(OP_NEG, in->d, b, op_none());
            return 1;
        }
        if (is_reg(a) && opnd_eq(a, b)) {
            switch (op) {
            case OP_SUB: case OP_XOR: case OP_NE: case OP_LT: case OP_GT:
                to_mov(in, op_imm(0));
                return 1;
            case OP_EQ: case OP_LE: case OP_GE:
                to_mov(in, op_imm(1));
                return 1;
            case OP_AND: case OP_OR:
                to_mov(in, a);
                return 1;
            default:
                break;
            }
        }
        return 0;
    }
    if (is_unary(op) && is_imm(in->a)) {
        to_mov(in, op_imm(eval_unary(op, in->a.v)));
        return 1;
    }
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Constant propagation: within each block, registers known to hold a constant (or a constant
 * address) are replaced by it; across blocks, a register whose only assignment in the function
 * is a constant is replaced in every block that assignment dominates.  Then each instruction is
 * simplified.  (Parameters are never taken: their first value comes from the caller.)
 */
int pass_fold(Func *f)
{
    int changes = 0;
    int nr = f->nregs ? f->nregs : 1;
    Opnd *known = xmalloc((size_t)nr * sizeof *known);
    int *stamp = xcalloc((size_t)nr, sizeof *stamp);
    int *ndef = xcalloc((size_t)nr, sizeof *ndef);
    int *def_blk = xmalloc((size_t)nr * sizeof *def_blk);
    Opnd *def_val = xmalloc((size_t)nr * sizeof *def_val);
    remove_unreachable(f);
    cfg_analyse(f);
    for (int i = 0; i < f->nb; i++) {
        Block *b = &f->b[i];
        for (int k = 0; k < b->n; k++) {
            int d = insn_def(&b->in[k]);
            if (d < 0)
                continue;
            ndef[d]++;
            def_blk[d] = i;
            def_val[d] = b->in[k].op == OP_MOV ? b->in[k].a : op_none();
        }
    }
    for (int r = 0; r < f->nregs; r++)
        if (ndef[r] != 1 || r < f->nparams || !is_const_opnd(def_val[r]))
            def_blk[r] = -1;
    for (int i = 0; i < f->nb; i++) {
        Block *b = &f->b[i];
        int cur = i + 1;
        for (int k = 0; k < b->n; k++) {
            Insn *in = &b->in[k];
            Opnd *u[20];
            int nu = insn_uses(f, in, u, 20);
            for (int j = 0; j < nu; j++) {
                Opnd *o = u[j];
                if (o->kind != OK_REG)
                    continue;
                if (stamp[o->v] == cur) {
                    *o = known[o->v];
                    changes++;
                } else if (ndef[o->v] == 1 && def_blk[o->v] >= 0 && def_blk[o->v] != i &&
                           dominates(f, def_blk[o->v], i)) {
                    *o = def_val[o->v];
                    changes++;
                }
            }
            if (simplify(in))
                changes++;
            if (in->op == OP_BR && is_imm(in->a)) {
                int target = in->a.v ? in->x : in->y;
                *in = make_insn(OP_JMP, op_none(), op_none(), op_none());
                in->x = target;
                changes++;
            }
            int d = insn_def(in);
            if (d >= 0) {
                if (in->op == OP_MOV && is_const_opnd(in->a)) {
                    known[d] = in->a;
                    stamp[d] = cur;
                } else {
                    stamp[d] = 0;
                }
            }
        }
    }
    free(known);
    free(stamp);
    free(ndef);
    free(def_blk);
    free(def_val);
    if (changes)
        pass_jump(f);
    return changes;
}

/* ---------------------------------------------------------------------------------------------
 * Common-subexpression elimination by value numbering.
 *
 * Blocks are visited down the dominator tree and a block may start from the tables its
 * immediate dominator ended with:
 *   - with -fcse-follow-jumps, a block whose only predecessor is its dominator (the far side of
 *     a jump or branch) continues that block's tables unchanged;
 *   - with -fcse-skip-blocks, a join block that is not a loop header continues them too, after
 *     forgetting every register assigned, and all memory, in the blocks between the dominator
 *     and the join (the arms of an if that were skipped over);
 *   - any other block starts afresh.
 * Everything that changes the tables is logged, so going back up the tree undoes it.
 */

typedef struct VnExpr {
    int op, a, b, extra;
    int vn;
    int seq;
    int next;
} VnExpr;

typedef struct UndoRec {
    int kind; /* 0: register map, 1: representative, 2: expression insert */
    int idx;
    int old1, old2;
} UndoRec;

typedef struct Cse {
    Func *f;
    int *reg_vn, *reg_seq;
    int nvn, capvn;
    int *rep; /* per value: a register that holds it */
    Opnd *cval; /* per value: the constant, kind OK_NONE if not constant */
    int *heads; /* expression chains, newest first; hmask + 1 of them */
    uint32_t hmask;
    VnExpr *ex;
    int nex, capex;
    int *cheads; /* constants: never undone */
    VnExpr *cx;
    int ncx, capcx;
    UndoRec *log;
    int nlog, caplog;
    int seq, floor, epoch, epochs;
    int **children;
    int *nchildren;
    int changes;
    int *region_mark;
    int region_stamp;
    int *stack;
} Cse;

static void log_push(Cse *c, int kind, int idx, int old1, int old2)
{
    if (c->nlog == c->caplog) {
        c->caplog = c->caplog ? c->caplog * 2 : 1024;
        c->log = xrealloc(c->log, (size_t)c->caplog * sizeof *c->log);
    }
    UndoRec *u = &c->log[c->nlog++];
    u->kind = kind;
    u->idx = idx;
    u->old1 = old1;
    u->old2 = old2;
}

static int new_vn(Cse *c)
{
    if (c->nvn == c->capvn) {
        c->capvn = c->capvn ? c->capvn * 2 : 1024;
        c->rep = xrealloc(c->rep, (size_t)c->capvn * sizeof *c->rep);
        c->cval = xrealloc(c->cval, (size_t)c->capvn * sizeof *c->cval);
    }
    c->rep[c->nvn] = -1;
    c->cval[c->nvn] = op_none();
    return c->nvn++;
}

static void set_rep(Cse *c, int vn, int r)
{
    log_push(c, 1, vn, c->rep[vn], 0);
    c->rep[vn] = r;
}

static void set_reg_vn(Cse *c, int r, int vn)
{
    log_push(c, 0, r, c->reg_vn[r], c->reg_seq[r]);
    c->reg_vn[r] = vn;
    c->reg_seq[r] = c->seq++;
}

static int reg_valid(Cse *c, int r) { return c->reg_vn[r] >= 0 && c->reg_seq[r] >= c->floor; }

static int rep_of(Cse *c, int vn)
{
    int r = c->rep[vn];
    if (r >= 0 && reg_valid(c, r) && c->reg_vn[r] == vn)
        return r;
    return -1;
}

static uint32_t ex_hash(const Cse *c, int op, int a, int b, int extra)
{
    uint32_t h = (uint32_t)op * 0x9e3779b1u;
    h ^= (uint32_t)a * 0x85ebca6bu;
    h ^= (uint32_t)b * 0xc2b2ae35u;
    h ^= (uint32_t)extra * 0x27d4eb2fu;
    h ^= h >> 15;
    return h & c->hmask;
}

static int const_vn(Cse *c, Opnd o)
{
    uint32_t h = ex_hash(c, -1 - o.kind, o.v, o.off, 0);
    for (int i = c->cheads[h]; i >= 0; i = c->cx[i].next)
        if (c->cx[i].op == -1 - o.kind && c->cx[i].a == o.v && c->cx[i].b == o.off)
            return c->cx[i].vn;
    if (c->ncx == c->capcx) {
        c->capcx = c->capcx ? c->capcx * 2 : 256;
        c->cx = xrealloc(c->cx, (size_t)c->capcx * sizeof *c->cx);
    }
    int vn = new_vn(c);
    c->cval[vn] = o;
    VnExpr *e = &c->cx[c->ncx];
    e->op = -1 - o.kind;
    e->a = o.v;
    e->b = o.off;
    e->extra = 0;
    e->vn = vn;
    e->next = c->cheads[h];
    c->cheads[h] = c->ncx++;
    return vn;
}

static int opnd_vn(Cse *c, Opnd o)
{
    if (is_const_opnd(o))
        return const_vn(c, o);
    int r = o.v;
    if (reg_valid(c, r))
        return c->reg_vn[r];
    int vn = new_vn(c);
    set_reg_vn(c, r, vn);
    set_rep(c, vn, r);
    return vn;
}

static int ex_lookup(Cse *c, int op, int a, int b, int extra)
{
    uint32_t h = ex_hash(c, op, a, b, extra);
    for (int i = c->heads[h]; i >= 0; i = c->ex[i].next) {
        VnExpr *e = &c->ex[i];
        if (e->seq < c->floor)
            break; /* chains run newest first: the rest is older still */
        if (e->op == op && e->a == a && e->b == b && e->extra == extra)
            return e->vn;
    }
    return -1;
}

static void ex_insert(Cse *c, int op, int a, int b, int extra, int vn)
{
    if (c->nex == c->capex) {
        c->capex = c->capex ? c->capex * 2 : 1024;
        c->ex = xrealloc(c->ex, (size_t)c->capex * sizeof *c->ex);
    }
    uint32_t h = ex_hash(c, op, a, b, extra);
    VnExpr *e = &c->ex[c->nex];
    e->op = op;
    e->a = a;
    e->b = b;
    e->extra = extra;
    e->vn = vn;
    e->seq = c->seq++;
    e->next = c->heads[h];
    c->heads[h] = c->nex++;
    log_push(c, 2, (int)h, 0, 0);
}

static void undo_to(Cse *c, int mark)
{
    while (c->nlog > mark) {
        UndoRec *u = &c->log[--c->nlog];
        if (u->kind == 0) {
            c->reg_vn[u->idx] = u->old1;
            c->reg_seq[u->idx] = u->old2;
        } else if (u->kind == 1) {
            c->rep[u->idx] = u->old1;
        } else {
            c->heads[u->idx] = c->ex[c->heads[u->idx]].next;
            c->nex--;
        }
    }
}

/* The value an instruction computes is already available as value e: reuse it. */
static void reuse(Cse *c, Insn *in, int e)
{
    int d = in->d.v;
    if (c->cval[e].kind != OK_NONE) {
        to_mov(in, c->cval[e]);
        c->changes++;
        set_reg_vn(c, d, e);
        return;
    }
    int r = rep_of(c, e);
    if (r == d) {
        to_nop(in);
        c->changes++;
        return;
    }
    if (r >= 0) {
        to_mov(in, op_reg(r));
        c->changes++;
    }
    set_reg_vn(c, d, e);
    if (r < 0)
        set_rep(c, e, d);
}

static void define_new(Cse *c, int d, int op, int a, int b, int extra)
{
    int e = new_vn(c);
    if (op >= 0)
        ex_insert(c, op, a, b, extra, e);
    set_reg_vn(c, d, e);
    set_rep(c, e, d);
}

static void cse_block(Cse *c, int bi)
{
    Func *f = c->f;
    Block *b = &f->b[bi];
    for (int k = 0; k < b->n; k++) {
        Insn *in = &b->in[k];
        if (in->op == OP_NOP)
            continue;
        Opnd *u[20];
        int nu = insn_uses(f, in, u, 20);
        for (int j = 0; j < nu; j++) {
            Opnd *o = u[j];
            if (o->kind != OK_REG)
                continue;
            int vn = opnd_vn(c, *o);
            if (c->cval[vn].kind != OK_NONE) {
                *o = c->cval[vn];
                c->changes++;
            } else {
                int r = rep_of(c, vn);
                if (r >= 0 && r != o->v) {
                    o->v = r;
                    c->changes++;
                }
            }
        }
        if (simplify(in))
            c->changes++;
        int op = in->op;
        if (op == OP_MOV) {
            int v = opnd_vn(c, in->a);
            int d = in->d.v;
            if (reg_valid(c, d) && c->reg_vn[d] == v) {
                to_nop(in);
                c->changes++;
                continue;
            }
            set_reg_vn(c, d, v);
            if (c->cval[v].kind == OK_NONE && rep_of(c, v) < 0)
                set_rep(c, v, d);
        } else if (is_binary(op) || is_unary(op)) {
            int va = opnd_vn(c, in->a);
            int vb = is_binary(op) ? opnd_vn(c, in->b) : -1;
            if (is_commutative(op) && va > vb) {
                int t = va;
                va = vb;
                vb = t;
            }
            int e = ex_lookup(c, op, va, vb, 0);
            if (e >= 0)
                reuse(c, in, e);
            else
                define_new(c, in->d.v, op, va, vb, 0);
        } else if (is_load(op)) {
            int va = opnd_vn(c, in->a);
            int e = ex_lookup(c, op, va, -1, c->epoch);
            if (e >= 0)
                reuse(c, in, e);
            else
                define_new(c, in->d.v, op, va, -1, c->epoch);
        } else if (is_store(op)) {
            int va = opnd_vn(c, in->a);
            int vv = opnd_vn(c, in->b);
            c->epoch = ++c->epochs;
            /* What was stored is what a load of the same word will read. */
            if (op == OP_STW)
                ex_insert(c, OP_LDW, va, -1, c->epoch, vv);
        } else if (op == OP_CALL) {
            c->epoch = ++c->epochs;
            if (in->d.kind == OK_REG)
                define_new(c, in->d.v, -1, 0, 0, 0);
        }
    }
}

static int is_loop_header(Func *f, int bi)
{
    Block *b = &f->b[bi];
    for (int j = 0; j < b->npred; j++)
        if (dominates(f, bi, b->pred[j]))
            return 1;
    return 0;
}

/* Forget what the blocks between dominator d and join block x may have changed. */
static void apply_kills(Cse *c, int x, int d)
{
    Func *f = c->f;
    int stamp = ++c->region_stamp;
    int sp = 0, memory = 0;
    c->region_mark[x] = stamp;
    c->region_mark[d] = stamp;
    Block *xb = &f->b[x];
    for (int j = 0; j < xb->npred; j++) {
        int p = xb->pred[j];
        if (c->region_mark[p] != stamp) {
            c->region_mark[p] = stamp;
            c->stack[sp++] = p;
        }
    }
    while (sp) {
        int bi = c->stack[--sp];
        Block *b = &f->b[bi];
        for (int k = 0; k < b->n; k++) {
            Insn *in = &b->in[k];
            int r = insn_def(in);
            if (r >= 0)
                define_new(c, r, -1, 0, 0, 0);
            if (is_store(in->op) || in->op == OP_CALL)
                memory = 1;
        }
        for (int j = 0; j < b->npred; j++) {
            int p = b->pred[j];
            if (c->region_mark[p] != stamp) {
                c->region_mark[p] = stamp;
                c->stack[sp++] = p;
            }
        }
    }
    if (memory)
        c->epoch = ++c->epochs;
}

static void cse_visit(Cse *c, int bi)
{
    Func *f = c->f;
    cse_block(c, bi);
    for (int k = 0; k < c->nchildren[bi]; k++) {
        int ch = c->children[bi][k];
        int mark = c->nlog, floor = c->floor, epoch = c->epoch;
        Block *cb = &f->b[ch];
        if (cb->npred == 1 && opt.cse_follow_jumps) {
            /* continue with this block's tables */
        } else if (opt.cse_skip_blocks && !is_loop_header(f, ch)) {
            apply_kills(c, ch, bi);
        } else {
            c->floor = c->seq;
            c->epoch = ++c->epochs;
        }
        cse_visit(c, ch);
        undo_to(c, mark);
        c->floor = floor;
        c->epoch = epoch;
    }
}

int pass_cse(Func *f)
{
    remove_unreachable(f);
    cfg_analyse(f);
    Cse *c = xcalloc(1, sizeof *c);
    c->f = f;
    int nr = f->nregs ? f->nregs : 1;
    c->reg_vn = xmalloc((size_t)nr * sizeof *c->reg_vn);
    c->reg_seq = xcalloc((size_t)nr, sizeof *c->reg_seq);
    for (int i = 0; i < nr; i++)
        c->reg_vn[i] = -1;
    /* Tables sized to the function: about one chain per instruction. */
    uint32_t size = 64;
    while (size < (uint32_t)count_insns(f))
        size *= 2;
    c->hmask = size - 1;
    c->heads = xmalloc(size * sizeof *c->heads);
    c->cheads = xmalloc(size * sizeof *c->cheads);
    for (uint32_t i = 0; i < size; i++)
        c->heads[i] = c->cheads[i] = -1;
    c->nchildren = xcalloc((size_t)f->nb, sizeof *c->nchildren);
    c->children = xcalloc((size_t)f->nb, sizeof *c->children);
    c->region_mark = xcalloc((size_t)f->nb, sizeof *c->region_mark);
    c->stack = xmalloc((size_t)f->nb * sizeof *c->stack);
    int *fill = xcalloc((size_t)f->nb, sizeof *fill);
    for (int k = 1; k < f->nrpo; k++)
        c->nchildren[f->b[f->rpo_order[k]].idom]++;
    for (int i = 0; i < f->nb; i++)
        if (c->nchildren[i])
            c->children[i] = xmalloc((size_t)c->nchildren[i] * sizeof **c->children);
    for (int k = 1; k < f->nrpo; k++) {
        int bi = f->rpo_order[k];
        int p = f->b[bi].idom;
        c->children[p][fill[p]++] = bi;
    }
    c->epoch = c->epochs = 1;
    cse_visit(c, 0);
    int changes = c->changes;
    for (int i = 0; i < f->nb; i++)
        free(c->children[i]);
    free(fill);
    free(c->children);
    free(c->nchildren);
    free(c->region_mark);
    free(c->stack);
    free(c->reg_vn);
    free(c->reg_seq);
    free(c->rep);
    free(c->cval);
    free(c->ex);
    free(c->cx);
    free(c->log);
    free(c->heads);
    free(c->cheads);
    free(c);
    sweep_nops(f);
    pass_jump(f);
    return changes;
}

/* ---------------------------------------------------------------------------------------------
 * Dead-code elimination: an instruction without side effects whose result is not live is
 * deleted; a call whose result is not live keeps the call and drops the result.  Repeated while
 * deletions expose more (a chain of temporaries that fed only a dead one).
 */
int pass_dce(Func *f)
{
    int removed = 0;
    for (int iter = 0; iter < 16; iter++) {
        Liveness lv;
        liveness(f, &lv);
        Bits live;
        live.nwords = (f->nregs + 63) / 64;
        live.w = xmalloc((size_t)(live.nwords ? live.nwords : 1) * sizeof *live.w);
        int n = 0;
        for (int i = 0; i < f->nb; i++) {
            Block *b = &f->b[i];
            memcpy(live.w, lv.out[i].w, (size_t)live.nwords * sizeof *live.w);
            for (int k = b->n - 1; k >= 0; k--) {
                Insn *in = &b->in[k];
                int d = insn_def(in);
                if (in->op == OP_MOV && is_reg(in->a) && in->a.v == d) {
                    to_nop(in);
                    n++;
                    continue;
                }
                if (d >= 0 && !bit_get(&live, d)) {
                    if (is_pure(in->op)) {
                        to_nop(in);
                        n++;
                        continue;
                    }
                    if (in->op == OP_CALL)
                        in->d = op_none();
                }
                if (d >= 0)
                    bit_clr(&live, d);
                Opnd *u[20];
                int nu = insn_uses(f, in, u, 20);
                for (int j = 0; j < nu; j++)
                    if (u[j]->kind == OK_REG)
                        bit_set(&live, u[j]->v);
            }
        }
        free(live.w);
        liveness_free(&lv);
        sweep_nops(f);
        removed += n;
        if (!n)
            break;
    }
    pass_jump(f);
    return removed;
}

/* ---------------------------------------------------------------------------------------------
 * Peephole patterns over adjacent instructions, using liveness to know when a temporary dies:
 *   t = x op y ; d = t                 ->  d = x op y
 *   t = a == 0 ; br t, X, Y            ->  br a, Y, X      (and a != 0 likewise)
 *   [A] = v ; d = [A]                  ->  [A] = v ; d = v
 *   t = ldb .. ; d = sext8 t           ->  d = t
 *   t = a + c1 ; d = t + c2            ->  d = a + (c1+c2)
 *   r = r                              ->  (nothing)
 */
static int peephole_block(Func *f, Block *b, const Bits *out, Bits *live, unsigned char *dies)
{
    int changes = 0;
    /* dies[2k] / dies[2k+1]: operand a / b of instruction k is a register not live after k. */
    memcpy(live->w, out->w, (size_t)live->nwords * sizeof *live->w);
    for (int k = b->n - 1; k >= 0; k--) {
        Insn *in = &b->in[k];
        dies[2 * k] = in->a.kind == OK_REG && !bit_get(live, in->a.v);
        dies[2 * k + 1] = in->b.kind == OK_REG && !bit_get(live, in->b.v);
        int d = insn_def(in);
        if (d >= 0)
            bit_clr(live, d);
        Opnd *u[20];
        int nu = insn_uses(f, in, u, 20);
        for (int j = 0; j < nu; j++)
            if (u[j]->kind == OK_REG)
                bit_set(live, u[j]->v);
    }
    for (int k = 0; k < b->n; k++) {
        Insn *in = &b->in[k];
        Insn *prev = k > 0 ? &b->in[k - 1] : NULL;
        if (in->op == OP_MOV && is_reg(in->a) && in->a.v == in->d.v) {
            to_nop(in);
            changes++;
            continue;
        }
        if (!prev || prev->op == OP_NOP)
            continue;
        int pd = insn_def(prev);
        if (in->op == OP_MOV && is_reg(in->a) && pd == in->a.v && pd != in->d.v && dies[2 * k] &&
            (is_pure(prev->op) || prev->op == OP_CALL)) {
            prev->d = in->d;
            to_nop(in);
            changes++;
            continue;
        }
        if (in->op == OP_BR && is_reg(in->a) && pd == in->a.v && dies[2 * k] &&
            (prev->op == OP_EQ || prev->op == OP_NE) && is_imm_val(prev->b, 0) && is_reg(prev->a)) {
            in->a = prev->a;
            if (prev->op == OP_EQ) {
                int t = in->x;
                in->x = in->y;
                in->y = t;
            }
            to_nop(prev);
            changes++;
            continue;
        }
        if (in->op == OP_LDW && prev->op == OP_STW && opnd_eq(in->a, prev->a)) {
            to_mov(in, prev->b);
            changes++;
            continue;
        }
        if (in->op == OP_SEXT8 && is_reg(in->a) && pd == in->a.v && (prev->op == OP_LDB || prev->op == OP_SEXT8)) {
            to_mov(in, in->a);
            changes++;
            continue;
        }
        if ((in->op == OP_ADD || in->op == OP_SUB) && is_reg(in->a) && is_imm(in->b) && pd == in->a.v &&
            dies[2 * k] && (prev->op == OP_ADD || prev->op == OP_SUB) && is_imm(prev->b)) {
            int32_t c1 = prev->op == OP_ADD ? prev->b.v : eval_unary(OP_NEG, prev->b.v);
            int32_t c2 = in->op == OP_ADD ? in->b.v : eval_unary(OP_NEG, in->b.v);
            in->op = OP_ADD;
            in->a = prev->a;
            in->b = op_imm(eval_binary(OP_ADD, c1, c2));
            to_nop(prev);
            changes++;
            continue;
        }
    }
    return changes;
}

int pass_peephole(Func *f)
{
    int total = 0;
    for (int round = 0; round < 4; round++) {
        Liveness lv;
        liveness(f, &lv);
        Bits live;
        live.nwords = (f->nregs + 63) / 64;
        live.w = xmalloc((size_t)(live.nwords ? live.nwords : 1) * sizeof *live.w);
        int changes = 0;
        for (int i = 0; i < f->nb; i++) {
            Block *b = &f->b[i];
            unsigned char *dies = xmalloc((size_t)b->n * 2 + 2);
            changes += peephole_block(f, b, &lv.out[i], &live, dies);
            free(dies);
        }
        free(live.w);
        liveness_free(&lv);
        sweep_nops(f);
        total += changes;
        if (!changes)
            break;
    }
    pass_jump(f);
    return total;
}
