/*
 * Lowering: syntax tree to three-address code in basic blocks.
 *
 * Scalar locals whose address is never taken live in virtual registers; arrays and
 * address-taken locals get a frame slot and are reached by loads and stores, as are globals.
 * The code is deliberately naive (every subexpression gets a fresh register, every assignment
 * goes through a copy, every condition is materialised before its branch): cleaning that up is
 * the job of the passes that follow, and how much they remove is what the listing reports.
 */
#include "cc1.h"

static Func *F;
static int cur; /* block being filled */

typedef struct LoopTargets {
    int brk, cont;
    struct LoopTargets *up;
} LoopTargets;
static LoopTargets *loops;
static Type *ret_type;

static int terminated(int blk)
{
    Block *b = &F->b[blk];
    return b->n > 0 && is_term(b->in[b->n - 1].op);
}

/* Code after a return, break or continue goes into a block nobody reaches. */
static void ensure_open(void)
{
    if (terminated(cur))
        cur = new_block(F);
}

static void put(Insn in)
{
    ensure_open();
    emit(F, cur, in);
}

static Opnd compute(int op, Opnd a, Opnd b)
{
    Opnd d = op_reg(new_reg(F));
    put(make_insn(op, d, a, b));
    return d;
}

static void jump(int target)
{
    if (terminated(cur))
        return;
    Insn in = make_insn(OP_JMP, op_none(), op_none(), op_none());
    in.x = target;
    emit(F, cur, in);
}

static void branch(Opnd c, int t, int f)
{
    Insn in = make_insn(OP_BR, op_none(), c, op_none());
    in.x = t;
    in.y = f;
    put(in);
}

static void place_local(Sym *y)
{
    if (y->reg >= 0 || y->slot >= 0)
        return;
    if (y->addr_taken || y->ty->kind == TY_ARRAY) {
        int size = (y->ty->size + 3) & ~3;
        y->slot = F->frame;
        F->frame += size;
    } else {
        y->reg = new_reg(F);
    }
}

static Opnd address_of_var(Sym *y)
{
    Opnd o = op_none();
    if (y->kind == SYM_GLOBAL) {
        o.kind = OK_GLOB;
        o.v = y->index;
    } else {
        place_local(y);
        o.kind = OK_SLOT;
        o.off = y->slot;
    }
    return o;
}

static int in_register(Sym *y)
{
    if (y->kind != SYM_LOCAL)
        return 0;
    place_local(y);
    return y->reg >= 0;
}

static Opnd load(Type *ty, Opnd addr)
{
    return compute(ty->kind == TY_CHAR ? OP_LDB : OP_LDW, addr, op_none());
}

static void store(Type *ty, Opnd addr, Opnd v)
{
    put(make_insn(ty->kind == TY_CHAR ? OP_STB : OP_STW, op_none(), addr, v));
}

/* Store into a register variable, narrowing to char where the variable is one. */
static void set_reg(Sym *y, Opnd v)
{
    if (y->ty->kind == TY_CHAR)
        put(make_insn(OP_SEXT8, op_reg(y->reg), v, op_none()));
    else
        put(make_insn(OP_MOV, op_reg(y->reg), v, op_none()));
}

/* x op= v on a register variable: an int is updated in place (x = x + 1 is what the loop
 * passes recognise as an induction variable's step); a char goes through a temporary and is
 * narrowed back. */
static void update_reg(Sym *y, int op, Opnd v)
{
    Opnd var = op_reg(y->reg);
    if (y->ty->kind == TY_CHAR)
        set_reg(y, compute(op, var, v));
    else
        put(make_insn(op, var, var, v));
}

static Opnd narrow(Type *ty, Opnd v)
{
    if (ty->kind != TY_CHAR)
        return v;
    if (is_imm(v))
        return op_imm(eval_unary(OP_SEXT8, v.v));
    return compute(OP_SEXT8, v, op_none());
}

static Opnd gen_expr(Node *n);
static void gen_cond(Node *n, int t, int f);

static Opnd gen_addr(Node *n)
{
    if (n->kind == ND_VAR)
        return address_of_var(n->sym);
    if (n->kind == ND_DEREF)
        return gen_expr(n->l);
    error_at(n->line, "lvalue required");
}

static Opnd gen_call(Node *n)
{
    Opnd args[16];
    int na = 0;
    for (Node *a = n->l; a; a = a->next)
        args[na++] = gen_expr(a);
    if (F->npool + na > F->cappool) {
        F->cappool = (F->npool + na) * 2 + 16;
        F->pool = xrealloc(F->pool, (size_t)F->cappool * sizeof *F->pool);
    }
    Insn in = make_insn(OP_CALL, op_none(), op_none(), op_none());
    in.a.kind = OK_FUNC;
    in.a.v = n->sym->index;
    in.x = F->npool;
    in.nargs = na;
    for (int i = 0; i < na; i++)
        F->pool[F->npool++] = args[i];
    if (n->ty->kind != TY_VOID)
        in.d = op_reg(new_reg(F));
    put(in);
    return in.d;
}

static Opnd gen_expr(Node *n)
{
    switch (n->kind) {
    case ND_NUM:
        return op_imm(n->val);
    case ND_VAR:
        if (in_register(n->sym))
            return op_reg(n->sym->reg);
        return load(n->ty, address_of_var(n->sym));
    case ND_ADDR:
        return gen_addr(n->l);
    case ND_DEREF:
        return load(n->ty, gen_expr(n->l));
    case ND_BIN: {
        Opnd a = gen_expr(n->l);
        Opnd b = gen_expr(n->r);
        return compute(n->op, a, b);
    }
    case ND_NEG:
        return compute(OP_NEG, gen_expr(n->l), op_none());
    case ND_BNOT:
        return compute(OP_NOT, gen_expr(n->l), op_none());
    case ND_LNOT:
        return compute(OP_EQ, gen_expr(n->l), op_imm(0));
    case ND_CAST: {
        Opnd v = gen_expr(n->l);
        if (n->ty->kind == TY_VOID)
            return op_none();
        return narrow(n->ty, v);
    }
    case ND_ASSIGN: {
        Node *l = n->l;
        if (l->kind == ND_VAR && in_register(l->sym)) {
            set_reg(l->sym, gen_expr(n->r));
            return op_reg(l->sym->reg);
        }
        Opnd addr = gen_addr(l);
        Opnd v = narrow(l->ty, gen_expr(n->r));
        store(l->ty, addr, v);
        return v;
    }
    case ND_OPASSIGN: {
        Node *l = n->l;
        if (l->kind == ND_VAR && in_register(l->sym)) {
            Opnd r = gen_expr(n->r);
            update_reg(l->sym, n->op, r);
            return op_reg(l->sym->reg);
        }
        Opnd addr = gen_addr(l);
        Opnd old = load(l->ty, addr);
        Opnd r = gen_expr(n->r);
        Opnd v = narrow(l->ty, compute(n->op, old, r));
        store(l->ty, addr, v);
        return v;
    }
    case ND_INCDEC: {
        Node *l = n->l;
        Opnd step = op_imm(n->r->val);
        if (l->kind == ND_VAR && in_register(l->sym)) {
            Opnd var = op_reg(l->sym->reg);
            if (n->val) {
                update_reg(l->sym, n->op, step);
                return var;
            }
            Opnd old = compute(OP_MOV, var, op_none());
            update_reg(l->sym, n->op, step);
            return old;
        }
        Opnd addr = gen_addr(l);
        Opnd old = load(l->ty, addr);
        Opnd v = narrow(l->ty, compute(n->op, old, step));
        store(l->ty, addr, v);
        return n->val ? v : old;
    }
    case ND_CALL:
        return gen_call(n);
    case ND_LAND:
    case ND_LOR:
    case ND_COND: {
        Opnd t = op_reg(new_reg(F));
        int yes = new_block(F), no = new_block(F), join = new_block(F);
        gen_cond(n->kind == ND_COND ? n->c : n, yes, no);
        cur = yes;
        if (n->kind == ND_COND)
            put(make_insn(OP_MOV, t, gen_expr(n->l), op_none()));
        else
            put(make_insn(OP_MOV, t, op_imm(1), op_none()));
        jump(join);
        cur = no;
        if (n->kind == ND_COND)
            put(make_insn(OP_MOV, t, gen_expr(n->r), op_none()));
        else
            put(make_insn(OP_MOV, t, op_imm(0), op_none()));
        jump(join);
        cur = join;
        return t;
    }
    case ND_COMMA:
        gen_expr(n->l);
        return gen_expr(n->r);
    default:
        error_at(n->line, "expression expected");
    }
}

static void gen_cond(Node *n, int t, int f)
{
    if (n->kind == ND_LAND) {
        int mid = new_block(F);
        gen_cond(n->l, mid, f);
        cur = mid;
        gen_cond(n->r, t, f);
    } else if (n->kind == ND_LOR) {
        int mid = new_block(F);
        gen_cond(n->l, t, mid);
        cur = mid;
        gen_cond(n->r, t, f);
    } else if (n->kind == ND_LNOT) {
        gen_cond(n->l, f, t);
    } else {
        branch(gen_expr(n), t, f);
    }
}

static void gen_stmt(Node *n)
{
    switch (n->kind) {
    case ND_BLOCK:
        for (Node *s = n->l; s; s = s->next)
            gen_stmt(s);
        break;
    case ND_EXPR:
        gen_expr(n->l);
        break;
    case ND_NOP:
        break;
    case ND_IF: {
        int then = new_block(F), join = new_block(F);
        int els = n->r ? new_block(F) : join;
        ensure_open();
        gen_cond(n->c, then, els);
        cur = then;
        gen_stmt(n->l);
        jump(join);
        if (n->r) {
            cur = els;
            gen_stmt(n->r);
            jump(join);
        }
        cur = join;
        break;
    }
    case ND_WHILE:
    case ND_FOR: {
        if (n->kind == ND_FOR && n->l)
            gen_stmt(n->l);
        int head = new_block(F), body = new_block(F), exit = new_block(F);
        int step = n->kind == ND_FOR ? new_block(F) : head;
        ensure_open();
        jump(head);
        cur = head;
        if (n->c)
            gen_cond(n->c, body, exit);
        else
            jump(body);
        cur = body;
        LoopTargets lt = {exit, step, loops};
        loops = &lt;
        gen_stmt(n->kind == ND_FOR ? n->d : n->l);
        loops = lt.up;
        jump(step);
        if (n->kind == ND_FOR) {
            cur = step;
            if (n->r)
                gen_stmt(n->r);
            jump(head);
        }
        cur = exit;
        break;
    }
    case ND_DO: {
        int body = new_block(F), test = new_block(F), exit = new_block(F);
        ensure_open();
        jump(body);
        cur = body;
        LoopTargets lt = {exit, test, loops};
        loops = &lt;
        gen_stmt(n->l);
        loops = lt.up;
        jump(test);
        cur = test;
        gen_cond(n->c, body, exit);
        cur = exit;
        break;
    }
    case ND_RET: {
        Opnd v = op_none();
        if (n->l)
            v = narrow(ret_type, gen_expr(n->l));
        put(make_insn(OP_RET, op_none(), v, op_none()));
        break;
    }
    case ND_BREAK:
        ensure_open();
        jump(loops->brk);
        break;
    case ND_CONT:
        ensure_open();
        jump(loops->cont);
        break;
    default:
        error_at(n->line, "statement expected");
    }
}

Func *lower_function(Sym *fn, Node *body, Sym **params, int nparams)
{
    F = func_new(fn);
    F->nparams = nparams;
    loops = NULL;
    ret_type = fn->ty->base;
    cur = new_block(F);
    for (int i = 0; i < nparams; i++)
        new_reg(F);
    /* Arguments arrive in registers 0..n-1; a char parameter is narrowed on entry, an
     * address-taken one is copied to its frame slot. */
    for (int i = 0; i < nparams; i++) {
        Sym *p = params[i];
        if (p->addr_taken) {
            place_local(p);
            store(p->ty, address_of_var(p), narrow(p->ty, op_reg(i)));
        } else {
            p->reg = i;
            if (p->ty->kind == TY_CHAR)
                put(make_insn(OP_SEXT8, op_reg(i), op_reg(i), op_none()));
        }
    }
    gen_stmt(body);
    if (!terminated(cur))
        put(make_insn(OP_RET, op_none(), ret_type->kind == TY_VOID ? op_none() : op_imm(0), op_none()));
    /* Every block must end in a jump, branch or return: blocks that received no code (the
     * join after an if whose arms both return, say) are closed with a return. */
    for (int i = 0; i < F->nb; i++)
        if (!terminated(i))
            emit(F, i, make_insn(OP_RET, op_none(), ret_type->kind == TY_VOID ? op_none() : op_imm(0), op_none()));
    Func *f = F;
    F = NULL;
    return f;
}
