/*
 * Recursive-descent parser and type checker.  Each function body becomes a syntax tree that is
 * handed to the driver as soon as its closing brace is read, lowered and optimised, and then
 * thrown away: the tree of one function is all the parser ever keeps, as in a one-pass compiler.
 *
 * Scopes are hash tables chained outwards; the file scope is large, block scopes small, since a
 * block rarely declares more than a handful of names.
 */
#include "cc1.h"

Type *ty_int, *ty_char, *ty_void;
Sym **globals;
int nglobals;
static int capglobals;
Sym **funcs;
int nfuncs;
static int capfuncs;

static int pos;

/* ---- syntax tree storage: one arena per function ---- */

#define ARENA_CHUNK 4096
typedef struct Chunk {
    struct Chunk *next;
    int used;
    Node nodes[ARENA_CHUNK];
} Chunk;
static Chunk *arena;

static Node *new_node(int kind, int line)
{
    if (!arena || arena->used == ARENA_CHUNK) {
        Chunk *c = xmalloc(sizeof *c);
        c->next = arena;
        c->used = 0;
        arena = c;
    }
    Node *n = &arena->nodes[arena->used++];
    memset(n, 0, sizeof *n);
    n->kind = kind;
    n->line = line;
    return n;
}

static void arena_free(void)
{
    while (arena) {
        Chunk *c = arena->next;
        free(arena);
        arena = c;
    }
}

/* ---- types ---- */

static Type *new_type(int kind, int size, Type *base)
{
    Type *t = xcalloc(1, sizeof *t);
    t->kind = kind;
    t->size = size;
    t->base = base;
    return t;
}

Type *pointer_to(Type *t)
{
    if (!t->ptrto)
        t->ptrto = new_type(TY_PTR, 4, t);
    return t->ptrto;
}

Type *array_of(Type *t, int len)
{
    Type *a = new_type(TY_ARRAY, t->size * len, t);
    a->len = len;
    return a;
}

static int is_integer(Type *t) { return t->kind == TY_INT || t->kind == TY_CHAR; }
static int is_pointer(Type *t) { return t->kind == TY_PTR; }
static int is_scalar(Type *t) { return is_integer(t) || is_pointer(t); }

/* ---- scopes ---- */

typedef struct Scope {
    Sym **b;
    int nb;
    struct Scope *up;
} Scope;

static Scope *scope;
static Scope *file_scope;

static void push_scope(int nb)
{
    Scope *s = xmalloc(sizeof *s);
    s->b = xcalloc((size_t)nb, sizeof *s->b);
    s->nb = nb;
    s->up = scope;
    scope = s;
}

static void pop_scope(void)
{
    Scope *s = scope;
    scope = s->up;
    /* Locals stay allocated: the lowered code may still name them through the syntax tree
     * until the function is done; they are freed with the function's symbol list. */
    free(s->b);
    free(s);
}

static Sym *lookup_in(Scope *s, Name *name)
{
    for (Sym *y = s->b[name->hash & (uint32_t)(s->nb - 1)]; y; y = y->next)
        if (y->name == name)
            return y;
    return NULL;
}

static Sym *lookup(Name *name)
{
    for (Scope *s = scope; s; s = s->up) {
        Sym *y = lookup_in(s, name);
        if (y)
            return y;
    }
    return NULL;
}

static Sym **fn_locals;
static int nfn_locals, capfn_locals;

static Sym *declare(Name *name, int kind, Type *ty, int line)
{
    if (lookup_in(scope, name))
        error_at(line, "redeclaration of '%s'", name->s);
    Sym *y = xcalloc(1, sizeof *y);
    y->name = name;
    y->kind = kind;
    y->ty = ty;
    y->line = line;
    y->reg = -1;
    y->slot = -1;
    y->index = -1;
    uint32_t h = name->hash & (uint32_t)(scope->nb - 1);
    y->next = scope->b[h];
    scope->b[h] = y;
    if (kind == SYM_LOCAL) {
        if (nfn_locals == capfn_locals) {
            capfn_locals = capfn_locals ? capfn_locals * 2 : 64;
            fn_locals = xrealloc(fn_locals, (size_t)capfn_locals * sizeof *fn_locals);
        }
        fn_locals[nfn_locals++] = y;
    }
    return y;
}

static void add_global(Sym *y)
{
    if (nglobals == capglobals) {
        capglobals = capglobals ? capglobals * 2 : 256;
        globals = xrealloc(globals, (size_t)capglobals * sizeof *globals);
    }
    y->index = nglobals;
    globals[nglobals++] = y;
}

static void add_func(Sym *y)
{
    if (nfuncs == capfuncs) {
        capfuncs = capfuncs ? capfuncs * 2 : 256;
        funcs = xrealloc(funcs, (size_t)capfuncs * sizeof *funcs);
    }
    y->index = nfuncs;
    funcs[nfuncs++] = y;
}

/* ---- token access ---- */

static Token *tok(void) { return &toks[pos]; }
static int peek_kind(int k) { return pos + k < ntoks ? toks[pos + k].kind : T_EOF; }
static int line_now(void) { return toks[pos].line; }

static int accept(int kind)
{
    if (toks[pos].kind == kind) {
        pos++;
        return 1;
    }
    return 0;
}

static void expect(int kind)
{
    if (toks[pos].kind != kind) {
        char want[32];
        snprintf(want, sizeof want, "%s", token_text(kind));
        error_at(line_now(), "expected %s before %s", want, token_text(toks[pos].kind));
    }
    pos++;
}

static int is_type_start(int k)
{
    return k == T_INT || k == T_CHAR || k == T_VOID || k == T_CONST || k == T_STATIC ||
           k == T_EXTERN || k == T_REGISTER || k == T_SIGNED;
}

/* Qualifiers and storage classes are accepted and have no effect on the code. */
static Type *parse_base_type(void)
{
    Type *t = NULL;
    int signed_seen = 0;
    for (;;) {
        int k = tok()->kind;
        if (k == T_CONST || k == T_STATIC || k == T_EXTERN || k == T_REGISTER) {
            pos++;
        } else if (k == T_SIGNED) {
            signed_seen = 1;
            pos++;
        } else if ((k == T_INT || k == T_CHAR || k == T_VOID) && !t) {
            t = k == T_INT ? ty_int : k == T_CHAR ? ty_char : ty_void;
            pos++;
        } else {
            break;
        }
    }
    if (!t) {
        if (signed_seen)
            return ty_int;
        error_at(line_now(), "expected a type before %s", token_text(tok()->kind));
    }
    return t;
}

/* ---- expressions ---- */

/* Nesting is limited so that no input, however deep its parentheses or blocks, can run the
 * recursive descent out of stack. */
#define MAX_NESTING 1000
static int nesting;

static void enter(void)
{
    if (++nesting > MAX_NESTING)
        error_at(line_now(), "expression or statement nested too deeply");
}

static Node *expr(void);
static Node *assign_expr(void);
static Node *cast_expr(void);
static Node *cast_expr_inner(void);
static Node *assign_expr_inner(void);
static int32_t const_value(Node *n);

static Node *num_node(int32_t v, int line)
{
    Node *n = new_node(ND_NUM, line);
    n->val = v;
    n->ty = ty_int;
    return n;
}

/* Arrays become pointers to their first element wherever a value is wanted. */
static Node *decay(Node *n)
{
    if (n->ty->kind == TY_ARRAY) {
        Node *a = new_node(ND_ADDR, n->line);
        a->l = n;
        a->ty = pointer_to(n->ty->base);
        return a;
    }
    if (n->ty->kind == TY_FUNC)
        error_at(n->line, "function used as a value");
    return n;
}

static Node *rvalue(Node *n)
{
    n = decay(n);
    if (n->ty->kind == TY_VOID)
        error_at(n->line, "void value not ignored as it ought to be");
    return n;
}

static Node *bin(int op, Node *l, Node *r, Type *ty)
{
    Node *n = new_node(ND_BIN, l->line);
    n->op = op;
    n->l = l;
    n->r = r;
    n->ty = ty;
    return n;
}

static Node *scale(Node *n, int size)
{
    if (size == 1)
        return n;
    return bin(OP_MUL, n, num_node(size, n->line), ty_int);
}

static Node *make_add(Node *l, Node *r, int line)
{
    l = rvalue(l);
    r = rvalue(r);
    if (is_pointer(r->ty) && is_integer(l->ty)) {
        Node *t = l;
        l = r;
        r = t;
    }
    if (is_pointer(l->ty)) {
        if (!is_integer(r->ty))
            error_at(line, "invalid operands to binary +");
        return bin(OP_ADD, l, scale(r, l->ty->base->size), l->ty);
    }
    return bin(OP_ADD, l, r, ty_int);
}

static Node *make_sub(Node *l, Node *r, int line)
{
    l = rvalue(l);
    r = rvalue(r);
    if (is_pointer(l->ty) && is_pointer(r->ty)) {
        Node *d = bin(OP_SUB, l, r, ty_int);
        int size = l->ty->base->size;
        return size == 1 ? d : bin(OP_DIV, d, num_node(size, line), ty_int);
    }
    if (is_pointer(l->ty)) {
        if (!is_integer(r->ty))
            error_at(line, "invalid operands to binary -");
        return bin(OP_SUB, l, scale(r, l->ty->base->size), l->ty);
    }
    if (is_pointer(r->ty))
        error_at(line, "invalid operands to binary -");
    return bin(OP_SUB, l, r, ty_int);
}

static Node *make_arith(int op, Node *l, Node *r, int line)
{
    l = rvalue(l);
    r = rvalue(r);
    if (op >= OP_EQ && op <= OP_GE) {
        if (!is_scalar(l->ty) || !is_scalar(r->ty))
            error_at(line, "invalid operands to comparison");
        return bin(op, l, r, ty_int);
    }
    if (!is_integer(l->ty) || !is_integer(r->ty))
        error_at(line, "invalid operands to binary operator");
    return bin(op, l, r, ty_int);
}

static Node *deref(Node *p, int line)
{
    p = rvalue(p);
    if (!is_pointer(p->ty))
        error_at(line, "invalid type argument of unary '*'");
    if (p->ty->base->kind == TY_VOID)
        error_at(line, "dereferencing 'void *' pointer");
    Node *n = new_node(ND_DEREF, line);
    n->l = p;
    n->ty = p->ty->base;
    return n;
}

static void check_lvalue(Node *n)
{
    if ((n->kind == ND_VAR && n->ty->kind != TY_ARRAY && n->ty->kind != TY_FUNC) || n->kind == ND_DEREF)
        return;
    error_at(n->line, "lvalue required as left operand of assignment");
}

static Node *string_literal(void)
{
    int line = line_now();
    int len = 0, cap = 16;
    char *buf = xmalloc((size_t)cap);
    while (tok()->kind == T_STR) {
        Token *t = tok();
        if (len + t->len + 1 > cap) {
            while (len + t->len + 1 > cap)
                cap *= 2;
            buf = xrealloc(buf, (size_t)cap);
        }
        memcpy(buf + len, t->str, (size_t)t->len);
        len += t->len;
        pos++;
    }
    buf[len++] = 0;
    char label[32];
    int nlen = snprintf(label, sizeof label, ".LC%d", nglobals);
    Sym *y = xcalloc(1, sizeof *y);
    y->name = intern(label, nlen);
    y->kind = SYM_GLOBAL;
    y->ty = array_of(ty_char, len);
    y->line = line;
    y->defined = 1;
    y->reg = y->slot = -1;
    y->init = xmalloc((size_t)len * sizeof *y->init);
    for (int i = 0; i < len; i++)
        y->init[i] = (signed char)buf[i];
    y->ninit = len;
    free(buf);
    add_global(y);
    Node *n = new_node(ND_VAR, line);
    n->sym = y;
    n->ty = y->ty;
    return n;
}

static Node *primary(void)
{
    Token *t = tok();
    int line = t->line;
    if (t->kind == T_NUM) {
        pos++;
        return num_node(t->val, line);
    }
    if (t->kind == T_STR)
        return string_literal();
    if (t->kind == T_ID) {
        pos++;
        Sym *y = lookup(t->name);
        if (!y)
            error_at(line, "'%s' undeclared", t->name->s);
        if (y->kind == SYM_FUNC) {
            if (tok()->kind != '(')
                error_at(line, "function '%s' used as a value", y->name->s);
            pos++;
            Node *n = new_node(ND_CALL, line);
            n->sym = y;
            n->ty = y->ty->base;
            Node head = {0}, *last = &head;
            int nargs = 0;
            if (!accept(')')) {
                do {
                    Node *a = rvalue(assign_expr());
                    if (nargs < y->ty->nparams && !is_scalar(a->ty))
                        error_at(a->line, "invalid argument %d of '%s'", nargs + 1, y->name->s);
                    last->next = a;
                    last = a;
                    nargs++;
                } while (accept(','));
                expect(')');
            }
            if (nargs != y->ty->nparams)
                error_at(line, "'%s' takes %d arguments, %d given", y->name->s, y->ty->nparams, nargs);
            n->l = head.next;
            n->val = nargs;
            return n;
        }
        Node *n = new_node(ND_VAR, line);
        n->sym = y;
        n->ty = y->ty;
        return n;
    }
    if (accept('(')) {
        Node *n = expr();
        expect(')');
        return n;
    }
    error_at(line, "expected expression before %s", token_text(t->kind));
}

static Node *incdec(Node *l, int op, int prefix, int line)
{
    check_lvalue(l);
    if (!is_scalar(l->ty))
        error_at(line, "wrong type argument to increment");
    Node *n = new_node(ND_INCDEC, line);
    n->op = op;
    n->l = l;
    n->val = prefix;
    n->r = num_node(is_pointer(l->ty) ? l->ty->base->size : 1, line);
    n->ty = l->ty;
    return n;
}

static Node *postfix(void)
{
    Node *n = primary();
    for (;;) {
        int line = line_now();
        if (accept('[')) {
            Node *i = expr();
            expect(']');
            n = deref(make_add(n, i, line), line);
        } else if (accept(T_INC)) {
            n = incdec(n, OP_ADD, 0, line);
        } else if (accept(T_DEC)) {
            n = incdec(n, OP_SUB, 0, line);
        } else {
            return n;
        }
    }
}

static Type *parse_abstract_type(void)
{
    Type *t = parse_base_type();
    while (accept('*'))
        t = pointer_to(t);
    return t;
}

static Node *unary(void)
{
    int line = line_now();
    int k = tok()->kind;
    if (k == '-' || k == '+' || k == '!' || k == '~') {
        pos++;
        Node *a = rvalue(cast_expr());
        if (k == '+') {
            if (!is_integer(a->ty))
                error_at(line, "wrong type argument to unary plus");
            return a;
        }
        if (k == '!') {
            if (!is_scalar(a->ty))
                error_at(line, "wrong type argument to unary !");
        } else if (!is_integer(a->ty)) {
            error_at(line, "wrong type argument to unary operator");
        }
        Node *n = new_node(k == '-' ? ND_NEG : k == '~' ? ND_BNOT : ND_LNOT, line);
        n->l = a;
        n->ty = ty_int;
        return n;
    }
    if (k == '*') {
        pos++;
        return deref(cast_expr(), line);
    }
    if (k == '&') {
        pos++;
        Node *a = cast_expr();
        if (a->kind == ND_DEREF)
            return a->l;
        if (a->kind != ND_VAR || a->sym->kind == SYM_FUNC)
            error_at(line, "lvalue required as unary '&' operand");
        a->sym->addr_taken = 1;
        Node *n = new_node(ND_ADDR, line);
        n->l = a;
        n->ty = pointer_to(a->ty);
        return n;
    }
    if (k == T_INC || k == T_DEC) {
        pos++;
        return incdec(cast_expr(), k == T_INC ? OP_ADD : OP_SUB, 1, line);
    }
    if (k == T_SIZEOF) {
        pos++;
        Type *t;
        if (tok()->kind == '(' && is_type_start(peek_kind(1))) {
            pos++;
            t = parse_abstract_type();
            while (accept('[')) {
                int32_t len = const_value(expr());
                expect(']');
                t = array_of(t, len);
            }
            expect(')');
        } else {
            t = unary()->ty;
        }
        if (t->kind == TY_VOID || t->kind == TY_FUNC)
            error_at(line, "invalid application of 'sizeof'");
        return num_node(t->size, line);
    }
    return postfix();
}

static Node *cast_expr_inner(void)
{
    if (tok()->kind == '(' && is_type_start(peek_kind(1))) {
        int line = line_now();
        pos++;
        Type *t = parse_abstract_type();
        expect(')');
        Node *a = rvalue(cast_expr());
        if (t->kind == TY_VOID) {
            Node *n = new_node(ND_CAST, line);
            n->l = a;
            n->ty = ty_void;
            return n;
        }
        if (!is_scalar(t) || !is_scalar(a->ty))
            error_at(line, "invalid cast");
        Node *n = new_node(ND_CAST, line);
        n->l = a;
        n->ty = t;
        return n;
    }
    return unary();
}

/* Binary operators by precedence level, tightest last. */
typedef struct {
    int tok;
    int prec;
    int op;
} BinOp;

static const BinOp binops[] = {
    {T_OROR, 1, -1}, {T_ANDAND, 2, -2},
    {'|', 3, OP_OR}, {'^', 4, OP_XOR}, {'&', 5, OP_AND},
    {T_EQ, 6, OP_EQ}, {T_NE, 6, OP_NE},
    {'<', 7, OP_LT}, {'>', 7, OP_GT}, {T_LE, 7, OP_LE}, {T_GE, 7, OP_GE},
    {T_SHL, 8, OP_SHL}, {T_SHR, 8, OP_SHR},
    {'+', 9, OP_ADD}, {'-', 9, OP_SUB},
    {'*', 10, OP_MUL}, {'/', 10, OP_DIV}, {'%', 10, OP_MOD},
};

static const BinOp *find_binop(int k)
{
    for (size_t i = 0; i < sizeof binops / sizeof binops[0]; i++)
        if (binops[i].tok == k)
            return &binops[i];
    return NULL;
}

static Node *binary(int min_prec)
{
    Node *l = cast_expr();
    for (;;) {
        const BinOp *b = find_binop(tok()->kind);
        if (!b || b->prec < min_prec)
            return l;
        int line = line_now();
        pos++;
        Node *r = binary(b->prec + 1);
        if (b->op == -1 || b->op == -2) {
            l = rvalue(l);
            r = rvalue(r);
            if (!is_scalar(l->ty) || !is_scalar(r->ty))
                error_at(line, "invalid operands to logical operator");
            Node *n = new_node(b->op == -1 ? ND_LOR : ND_LAND, line);
            n->l = l;
            n->r = r;
            n->ty = ty_int;
            l = n;
        } else if (b->op == OP_ADD) {
            l = make_add(l, r, line);
        } else if (b->op == OP_SUB) {
            l = make_sub(l, r, line);
        } else {
            l = make_arith(b->op, l, r, line);
        }
    }
}

static Node *cond_expr(void)
{
    Node *c = binary(1);
    if (tok()->kind != '?')
        return c;
    int line = line_now();
    pos++;
    Node *a = rvalue(expr());
    expect(':');
    Node *b = rvalue(cond_expr());
    c = rvalue(c);
    if (!is_scalar(c->ty))
        error_at(line, "used a non-scalar value where a scalar is required");
    Node *n = new_node(ND_COND, line);
    n->c = c;
    n->l = a;
    n->r = b;
    n->ty = is_pointer(a->ty) ? a->ty : is_pointer(b->ty) ? b->ty : ty_int;
    return n;
}

static int assign_op(int k)
{
    switch (k) {
    case T_ADDEQ: return OP_ADD;
    case T_SUBEQ: return OP_SUB;
    case T_MULEQ: return OP_MUL;
    case T_DIVEQ: return OP_DIV;
    case T_MODEQ: return OP_MOD;
    case T_SHLEQ: return OP_SHL;
    case T_SHREQ: return OP_SHR;
    case T_ANDEQ: return OP_AND;
    case T_OREQ: return OP_OR;
    case T_XOREQ: return OP_XOR;
    default: return -1;
    }
}

static Node *assign_expr_inner(void)
{
    Node *l = cond_expr();
    int k = tok()->kind;
    int line = line_now();
    if (k == '=') {
        pos++;
        check_lvalue(l);
        Node *r = rvalue(assign_expr());
        if (!is_scalar(l->ty) || !is_scalar(r->ty))
            error_at(line, "incompatible types in assignment");
        Node *n = new_node(ND_ASSIGN, line);
        n->l = l;
        n->r = r;
        n->ty = l->ty;
        return n;
    }
    int op = assign_op(k);
    if (op < 0)
        return l;
    pos++;
    check_lvalue(l);
    Node *r = rvalue(assign_expr());
    if (!is_integer(r->ty))
        error_at(line, "invalid operands to compound assignment");
    if (is_pointer(l->ty)) {
        if (op != OP_ADD && op != OP_SUB)
            error_at(line, "invalid operands to compound assignment");
        r = scale(r, l->ty->base->size);
    } else if (!is_integer(l->ty)) {
        error_at(line, "invalid operands to compound assignment");
    }
    Node *n = new_node(ND_OPASSIGN, line);
    n->op = op;
    n->l = l;
    n->r = r;
    n->ty = l->ty;
    return n;
}

static Node *expr(void)
{
    Node *n = assign_expr();
    while (tok()->kind == ',') {
        int line = line_now();
        pos++;
        Node *c = new_node(ND_COMMA, line);
        c->l = n;
        c->r = assign_expr();
        c->ty = c->r->ty->kind == TY_ARRAY ? pointer_to(c->r->ty->base) : c->r->ty;
        if (c->r->ty->kind == TY_ARRAY)
            c->r = decay(c->r);
        n = c;
    }
    return n;
}

static Node *cast_expr(void)
{
    enter();
    Node *n = cast_expr_inner();
    nesting--;
    return n;
}

static Node *assign_expr(void)
{
    enter();
    Node *n = assign_expr_inner();
    nesting--;
    return n;
}

/* Integer constant expressions: array sizes, global initialisers. */
static int32_t const_value(Node *n)
{
    switch (n->kind) {
    case ND_NUM: return n->val;
    case ND_BIN: return eval_binary(n->op, const_value(n->l), const_value(n->r));
    case ND_NEG: return eval_unary(OP_NEG, const_value(n->l));
    case ND_BNOT: return eval_unary(OP_NOT, const_value(n->l));
    case ND_LNOT: return const_value(n->l) == 0;
    case ND_LAND: return const_value(n->l) && const_value(n->r);
    case ND_LOR: return const_value(n->l) || const_value(n->r);
    case ND_COND: return const_value(n->c) ? const_value(n->l) : const_value(n->r);
    case ND_CAST:
        if (n->ty->kind == TY_CHAR)
            return eval_unary(OP_SEXT8, const_value(n->l));
        if (n->ty->kind == TY_INT)
            return const_value(n->l);
        break;
    default: break;
    }
    error_at(n->line, "initializer element is not constant");
}

/* ---- statements ---- */

static int loop_depth;
static Node *statement(void);
static Node *statement_inner(void);

static Node *block_node(Node *first, int line)
{
    Node *n = new_node(ND_BLOCK, line);
    n->l = first;
    return n;
}

typedef struct Declarator {
    Name *name;
    Type *ty;
    int line;
    int is_func;
    int nparams;
    Name *pnames[16];
    Type *ptypes[16];
    int plines[16];
} Declarator;

static void parse_declarator(Type *base, Declarator *d, int allow_func)
{
    Type *t = base;
    while (accept('*')) {
        while (accept(T_CONST))
            ;
        t = pointer_to(t);
    }
    d->line = line_now();
    if (tok()->kind != T_ID)
        error_at(line_now(), "expected identifier before %s", token_text(tok()->kind));
    d->name = tok()->name;
    pos++;
    d->is_func = 0;
    if (tok()->kind == '(') {
        if (!allow_func)
            error_at(d->line, "function declaration not allowed here");
        pos++;
        d->is_func = 1;
        d->nparams = 0;
        if (tok()->kind == T_VOID && peek_kind(1) == ')') {
            pos += 2;
        } else if (!accept(')')) {
            do {
                if (tok()->kind == T_ELLIPSIS)
                    error_at(line_now(), "variable argument lists are not supported");
                if (d->nparams == 16)
                    error_at(line_now(), "too many parameters");
                Declarator p;
                Type *pb = parse_base_type();
                parse_declarator(pb, &p, 0);
                if (p.ty->kind == TY_ARRAY)
                    p.ty = pointer_to(p.ty->base);
                if (p.ty->kind == TY_VOID)
                    error_at(p.line, "parameter '%s' has void type", p.name->s);
                d->pnames[d->nparams] = p.name;
                d->ptypes[d->nparams] = p.ty;
                d->plines[d->nparams] = p.line;
                d->nparams++;
            } while (accept(','));
            expect(')');
        }
        Type *ft = new_type(TY_FUNC, 1, t);
        ft->nparams = d->nparams;
        ft->params = xmalloc((size_t)(d->nparams ? d->nparams : 1) * sizeof *ft->params);
        for (int i = 0; i < d->nparams; i++)
            ft->params[i] = d->ptypes[i];
        d->ty = ft;
        return;
    }
    /* Array dimensions: the first bound may be omitted (parameters, initialised arrays). */
    int dims[8], ndims = 0;
    while (accept('[')) {
        if (ndims == 8)
            error_at(line_now(), "too many array dimensions");
        if (tok()->kind == ']') {
            if (ndims)
                error_at(line_now(), "array size missing");
            dims[ndims++] = 0;
        } else {
            int32_t v = const_value(expr());
            if (v <= 0 || v > 16 * 1024 * 1024)
                error_at(line_now(), "size of array '%s' is invalid", d->name->s);
            dims[ndims++] = v;
        }
        expect(']');
    }
    for (int i = ndims - 1; i >= 0; i--) {
        if (t->kind == TY_VOID)
            error_at(d->line, "declaration of '%s' as array of voids", d->name->s);
        t = array_of(t, dims[i]);
    }
    d->ty = t;
}

/* Flat list of constants, braces nested or not. */
static void parse_init_list(int32_t **vals, int *n, int *cap)
{
    if (accept('{')) {
        if (!accept('}')) {
            do {
                if (tok()->kind == '}')
                    break;
                parse_init_list(vals, n, cap);
            } while (accept(','));
            expect('}');
        }
        return;
    }
    int32_t v = const_value(assign_expr());
    if (*n == *cap) {
        *cap = *cap ? *cap * 2 : 16;
        *vals = xrealloc(*vals, (size_t)*cap * sizeof **vals);
    }
    (*vals)[(*n)++] = v;
}

static Type *scalar_element(Type *t)
{
    while (t->kind == TY_ARRAY)
        t = t->base;
    return t;
}

static void global_initializer(Sym *y)
{
    int32_t *vals = NULL;
    int n = 0, cap = 0;
    int line = line_now();
    if (tok()->kind == T_STR && y->ty->kind == TY_ARRAY && y->ty->base->kind == TY_CHAR) {
        Node *s = string_literal();
        /* The literal itself became an anonymous object; copy its bytes. */
        Sym *lit = s->sym;
        n = lit->ninit;
        vals = xmalloc((size_t)n * sizeof *vals);
        memcpy(vals, lit->init, (size_t)n * sizeof *vals);
    } else {
        parse_init_list(&vals, &n, &cap);
    }
    int elem = scalar_element(y->ty)->size;
    if (y->ty->kind == TY_ARRAY && y->ty->len == 0) {
        int inner = y->ty->base->size / elem;
        int len = (n + inner - 1) / inner;
        if (len == 0)
            error_at(line, "zero-size array '%s'", y->name->s);
        y->ty = array_of(y->ty->base, len);
    }
    int total = y->ty->size / elem;
    if (n > total)
        error_at(line, "excess elements in initializer of '%s'", y->name->s);
    if (y->ty->kind != TY_ARRAY && n != 1)
        error_at(line, "invalid initializer for '%s'", y->name->s);
    y->init = vals;
    y->ninit = n;
}

static Node *local_declaration(void)
{
    Type *base = parse_base_type();
    Node head = {0}, *last = &head;
    do {
        Declarator d;
        parse_declarator(base, &d, 0);
        if (d.ty->kind == TY_VOID)
            error_at(d.line, "variable '%s' declared void", d.name->s);
        if (d.ty->kind == TY_ARRAY && d.ty->len == 0)
            error_at(d.line, "array size missing in '%s'", d.name->s);
        Sym *y = declare(d.name, SYM_LOCAL, d.ty, d.line);
        if (accept('=')) {
            if (d.ty->kind == TY_ARRAY)
                error_at(d.line, "local array '%s' cannot be initialised", d.name->s);
            Node *v = new_node(ND_VAR, d.line);
            v->sym = y;
            v->ty = y->ty;
            Node *a = new_node(ND_ASSIGN, d.line);
            a->l = v;
            a->r = rvalue(assign_expr());
            if (!is_scalar(a->r->ty))
                error_at(d.line, "invalid initializer");
            a->ty = y->ty;
            Node *e = new_node(ND_EXPR, d.line);
            e->l = a;
            last->next = e;
            last = e;
        }
    } while (accept(','));
    expect(';');
    return block_node(head.next, line_now());
}

static Node *compound(void)
{
    int line = line_now();
    expect('{');
    push_scope(16);
    Node head = {0}, *last = &head;
    while (!accept('}')) {
        if (tok()->kind == T_EOF)
            error_at(line_now(), "expected '}' at end of input");
        Node *s = is_type_start(tok()->kind) ? local_declaration() : statement();
        last->next = s;
        last = s;
    }
    pop_scope();
    return block_node(head.next, line);
}

static Node *condition(void)
{
    Node *c = rvalue(expr());
    if (!is_scalar(c->ty))
        error_at(c->line, "used a non-scalar value where a scalar is required");
    return c;
}

static Sym *current_fn;

static Node *statement_inner(void)
{
    int line = line_now();
    Node *n;
    switch (tok()->kind) {
    case '{':
        return compound();
    case ';':
        pos++;
        return new_node(ND_NOP, line);
    case T_IF:
        pos++;
        n = new_node(ND_IF, line);
        expect('(');
        n->c = condition();
        expect(')');
        n->l = statement();
        if (accept(T_ELSE))
            n->r = statement();
        return n;
    case T_WHILE:
        pos++;
        n = new_node(ND_WHILE, line);
        expect('(');
        n->c = condition();
        expect(')');
        loop_depth++;
        n->l = statement();
        loop_depth--;
        return n;
    case T_DO:
        pos++;
        n = new_node(ND_DO, line);
        loop_depth++;
        n->l = statement();
        loop_depth--;
        expect(T_WHILE);
        expect('(');
        n->c = condition();
        expect(')');
        expect(';');
        return n;
    case T_FOR:
        pos++;
        n = new_node(ND_FOR, line);
        expect('(');
        push_scope(8);
        if (is_type_start(tok()->kind)) {
            n->l = local_declaration();
        } else if (!accept(';')) {
            n->l = new_node(ND_EXPR, line);
            n->l->l = expr();
            expect(';');
        }
        if (!accept(';')) {
            n->c = condition();
            expect(';');
        }
        if (tok()->kind != ')') {
            n->r = new_node(ND_EXPR, line);
            n->r->l = expr();
        }
        expect(')');
        loop_depth++;
        n->d = statement();
        loop_depth--;
        pop_scope();
        return n;
    case T_RETURN:
        pos++;
        n = new_node(ND_RET, line);
        if (!accept(';')) {
            n->l = rvalue(expr());
            if (current_fn->ty->base->kind == TY_VOID)
                error_at(line, "'return' with a value, in function returning void");
            if (!is_scalar(n->l->ty))
                error_at(line, "invalid return value");
            expect(';');
        } else if (current_fn->ty->base->kind != TY_VOID) {
            error_at(line, "'return' with no value, in function returning non-void");
        }
        return n;
    case T_BREAK:
    case T_CONTINUE:
        if (!loop_depth)
            error_at(line, "%s statement not within a loop", tok()->kind == T_BREAK ? "break" : "continue");
        n = new_node(tok()->kind == T_BREAK ? ND_BREAK : ND_CONT, line);
        pos++;
        expect(';');
        return n;
    default:
        n = new_node(ND_EXPR, line);
        n->l = expr();
        expect(';');
        return n;
    }
}

static Node *statement(void)
{
    enter();
    Node *n = statement_inner();
    nesting--;
    return n;
}

/* ---- external declarations ---- */

static int same_type(Type *a, Type *b)
{
    if (a == b)
        return 1;
    if (a->kind != b->kind)
        return 0;
    switch (a->kind) {
    case TY_PTR: return same_type(a->base, b->base);
    case TY_ARRAY: return (a->len == b->len || !a->len || !b->len) && same_type(a->base, b->base);
    case TY_FUNC:
        if (a->nparams != b->nparams || !same_type(a->base, b->base))
            return 0;
        for (int i = 0; i < a->nparams; i++)
            if (!same_type(a->params[i], b->params[i]))
                return 0;
        return 1;
    default: return 1;
    }
}

static void function_definition(Sym *fn, Declarator *d)
{
    if (fn->defined)
        error_at(d->line, "redefinition of '%s'", fn->name->s);
    fn->defined = 1;
    current_fn = fn;
    nfn_locals = 0;
    push_scope(16);
    Sym *params[16];
    for (int i = 0; i < d->nparams; i++) {
        params[i] = declare(d->pnames[i], SYM_LOCAL, d->ptypes[i], d->plines[i]);
        params[i]->is_param = 1;
    }
    Node *body = compound();
    pop_scope();
    compile_function(fn, body, params, d->nparams);
    arena_free();
    for (int i = 0; i < nfn_locals; i++)
        free(fn_locals[i]);
    nfn_locals = 0;
    current_fn = NULL;
}

static void external_declaration(void)
{
    Type *base = parse_base_type();
    if (accept(';'))
        return;
    for (;;) {
        Declarator d;
        parse_declarator(base, &d, 1);
        Sym *y = lookup_in(file_scope, d.name);
        if (d.is_func) {
            if (y) {
                if (y->kind != SYM_FUNC || !same_type(y->ty, d.ty))
                    error_at(d.line, "conflicting types for '%s'", d.name->s);
            } else {
                y = declare(d.name, SYM_FUNC, d.ty, d.line);
                add_func(y);
            }
            if (tok()->kind == '{') {
                function_definition(y, &d);
                return;
            }
        } else {
            if (d.ty->kind == TY_VOID)
                error_at(d.line, "variable '%s' declared void", d.name->s);
            if (y) {
                if (y->kind != SYM_GLOBAL || !same_type(y->ty, d.ty))
                    error_at(d.line, "conflicting types for '%s'", d.name->s);
                if (y->ty->kind == TY_ARRAY && y->ty->len == 0)
                    y->ty = d.ty;
            } else {
                y = declare(d.name, SYM_GLOBAL, d.ty, d.line);
                add_global(y);
            }
            if (accept('=')) {
                if (y->init)
                    error_at(d.line, "redefinition of '%s'", d.name->s);
                global_initializer(y);
            }
            y->defined = 1;
        }
        if (accept(';'))
            return;
        expect(',');
    }
}

void parse_program(void)
{
    ty_int = new_type(TY_INT, 4, NULL);
    ty_char = new_type(TY_CHAR, 1, NULL);
    ty_void = new_type(TY_VOID, 1, NULL);
    push_scope(4096);
    file_scope = scope;
    pos = 0;
    if (tok()->kind == T_EOF)
        error_at(1, "ISO C forbids an empty translation unit");
    while (tok()->kind != T_EOF)
        external_declaration();
    for (int i = 0; i < nglobals; i++)
        if (globals[i]->ty->kind == TY_ARRAY && globals[i]->ty->len == 0)
            error_at(globals[i]->line, "array size missing in '%s'", globals[i]->name->s);
}
