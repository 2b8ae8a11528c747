/*
 * cc1: a small optimising compiler pass for a subset of C.
 *
 * The program reads one preprocessed translation unit on standard input, parses it function by
 * function, lowers each function to three-address code held in basic blocks, runs the passes
 * that the command line switches on and prints, per function, how many instructions each pass
 * left and a checksum of the final code.  Nothing it prints depends on addresses, so the listing
 * is the same on every host.
 *
 * The language: int (32 bits), char (8 bits, signed), void, pointers and arrays of them,
 * functions, global and local variables, if/else, while, do, for, return, break, continue and
 * the C expression operators.  Pointers are 32 bits wide, as on the small targets this kind of
 * compiler was written for, so every value in the intermediate code is one 32-bit word.
 */
#ifndef CC1_H
#define CC1_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- utilities (main.c) ---- */
void *xmalloc(size_t n);
void *xcalloc(size_t n, size_t size);
void *xrealloc(void *p, size_t n);
_Noreturn void error_at(int line, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
uint32_t hash_bytes(uint32_t h, const void *p, size_t n);

/* Arithmetic of the target: 32-bit two's complement words.  Division by zero gives zero and
 * INT_MIN / -1 gives INT_MIN, so folding and the checking interpreter never trap. */
int32_t eval_binary(int op, int32_t a, int32_t b);
int32_t eval_unary(int op, int32_t a);

/* ---- names and lexer (lex.c) ---- */
typedef struct Sym Sym;

typedef struct Name {
    char *s;
    int len;
    uint32_t hash;
    int id;
    int keyword; /* token kind when the name is a keyword, else 0 */
    struct Name *next;
} Name;

Name *intern(const char *s, int len);

enum {
    T_EOF = 0,
    /* single-character punctuators are their own character codes */
    T_ID = 256, T_NUM, T_STR,
    T_SHL, T_SHR, T_LE, T_GE, T_EQ, T_NE, T_ANDAND, T_OROR, T_INC, T_DEC,
    T_ADDEQ, T_SUBEQ, T_MULEQ, T_DIVEQ, T_MODEQ, T_SHLEQ, T_SHREQ, T_ANDEQ, T_OREQ, T_XOREQ,
    T_ELLIPSIS,
    T_INT, T_CHAR, T_VOID, T_IF, T_ELSE, T_WHILE, T_DO, T_FOR, T_RETURN, T_BREAK, T_CONTINUE,
    T_SIZEOF, T_STATIC, T_EXTERN, T_CONST, T_REGISTER, T_SIGNED
};

typedef struct Token {
    int kind;
    int line;
    int32_t val;
    Name *name;
    char *str; /* string literal bytes (not terminated), len bytes */
    int len;
} Token;

extern Token *toks;
extern int ntoks;
void lex(const char *src, size_t n);
const char *token_text(int kind);

/* ---- types ---- */
enum { TY_VOID, TY_CHAR, TY_INT, TY_PTR, TY_ARRAY, TY_FUNC };

typedef struct Type {
    int kind;
    int size;
    int len; /* arrays: element count */
    struct Type *base; /* pointee, element or return type */
    struct Type *ptrto; /* cached pointer-to-this type */
    int nparams;
    struct Type **params;
} Type;

extern Type *ty_int, *ty_char, *ty_void;
Type *pointer_to(Type *t);
Type *array_of(Type *t, int len);

/* ---- symbols ---- */
enum { SYM_GLOBAL, SYM_LOCAL, SYM_FUNC };

struct Func;

struct Sym {
    Name *name;
    int kind;
    Type *ty;
    int line;
    int defined;
    int addr_taken;
    int is_param;
    int reg; /* locals kept in a register: the register, else -1 */
    int slot; /* locals in the frame: the frame offset, else -1 */
    int index; /* globals: data index; functions: function index */
    int32_t *init; /* globals: initial words (one per element), or NULL */
    int ninit;
    struct Func *inline_body; /* functions small enough to inline: their final code */
    int calls_out; /* function body contains a call */
    Sym *next; /* hash chain within a scope */
};

extern Sym **globals; /* data objects, string literals included, in order of definition */
extern int nglobals;
extern Sym **funcs;
extern int nfuncs;

/* ---- syntax tree (parse.c) ---- */
enum {
    ND_NUM, ND_VAR, ND_BIN, ND_ASSIGN, ND_OPASSIGN, ND_INCDEC, ND_NEG, ND_BNOT, ND_LNOT,
    ND_DEREF, ND_ADDR, ND_CALL, ND_LAND, ND_LOR, ND_COND, ND_COMMA, ND_CAST,
    ND_IF, ND_WHILE, ND_DO, ND_FOR, ND_RET, ND_BREAK, ND_CONT, ND_BLOCK, ND_EXPR, ND_NOP
};

typedef struct Node {
    int kind;
    int op; /* ND_BIN, ND_OPASSIGN, ND_INCDEC: an IR operator */
    int line;
    Type *ty;
    struct Node *l, *r, *c, *d;
    struct Node *next; /* statement lists, argument lists */
    int32_t val; /* ND_NUM: value; ND_INCDEC: 1 for prefix; also step for pointers */
    Sym *sym;
} Node;

void parse_program(void);

/* ---- intermediate code ---- */
enum {
    OP_NOP, OP_MOV,
    OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR, OP_SRL,
    OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE,
    OP_NEG, OP_NOT, OP_SEXT8,
    OP_LDW, OP_LDB, OP_STW, OP_STB,
    OP_CALL,
    OP_JMP, OP_BR, OP_RET,
    OP_COUNT
};

enum { OK_NONE, OK_REG, OK_IMM, OK_GLOB, OK_SLOT, OK_FUNC };

typedef struct Opnd {
    int32_t kind;
    int32_t v; /* register, value, global or function index */
    int32_t off; /* byte offset of an address (OK_GLOB, OK_SLOT) */
} Opnd;

/* d = a op b.  Loads: d = [a].  Stores: [a] = b.  CALL: d = a(pool[x .. x+nargs-1]).
 * JMP: goto x.  BR: if a goto x else goto y.  RET: return a. */
typedef struct Insn {
    int op;
    int nargs;
    int32_t x, y;
    Opnd d, a, b;
} Insn;

typedef struct Block {
    Insn *in;
    int n, cap;
    int *pred;
    int npred, cappred;
    int mark;
    int rpo; /* position in reverse postorder, -1 when unreachable */
    int idom;
    int loop_depth;
} Block;

typedef struct Func {
    Sym *sym;
    Block *b;
    int nb, capb;
    int nregs;
    int nparams;
    int frame; /* bytes of frame slots */
    Opnd *pool; /* call arguments */
    int npool, cappool;
    int *rpo_order; /* block ids in reverse postorder (cfg_analyse) */
    int nrpo;
} Func;

static inline Opnd op_none(void) { Opnd o = {OK_NONE, 0, 0}; return o; }
static inline Opnd op_reg(int r) { Opnd o = {OK_REG, r, 0}; return o; }
static inline Opnd op_imm(int32_t v) { Opnd o = {OK_IMM, v, 0}; return o; }
static inline int is_reg(Opnd o) { return o.kind == OK_REG; }
static inline int is_imm(Opnd o) { return o.kind == OK_IMM; }
static inline int is_imm_val(Opnd o, int32_t v) { return o.kind == OK_IMM && o.v == v; }
static inline int opnd_eq(Opnd a, Opnd b) { return a.kind == b.kind && a.v == b.v && a.off == b.off; }

static inline int is_binary(int op) { return op >= OP_ADD && op <= OP_GE; }
static inline int is_unary(int op) { return op >= OP_NEG && op <= OP_SEXT8; }
static inline int is_load(int op) { return op == OP_LDW || op == OP_LDB; }
static inline int is_store(int op) { return op == OP_STW || op == OP_STB; }
static inline int is_term(int op) { return op == OP_JMP || op == OP_BR || op == OP_RET; }
static inline int is_commutative(int op)
{
    return op == OP_ADD || op == OP_MUL || op == OP_AND || op == OP_OR || op == OP_XOR ||
           op == OP_EQ || op == OP_NE;
}
/* Instructions that only compute their destination and may be deleted when it is dead. */
static inline int is_pure(int op) { return op == OP_MOV || is_binary(op) || is_unary(op) || is_load(op); }

/* ---- lowering (lower.c) ---- */
Func *lower_function(Sym *fn, Node *body, Sym **params, int nparams);

/* ---- CFG utilities (cfg.c) ---- */
Func *func_new(Sym *sym);
void func_free(Func *f);
Func *func_copy(const Func *f);
int new_block(Func *f);
/* An instruction with its operation and operands; every other field zero. */
static inline Insn make_insn(int op, Opnd d, Opnd a, Opnd b)
{
    Insn in;
    memset(&in, 0, sizeof in);
    in.op = op;
    in.d = d;
    in.a = a;
    in.b = b;
    return in;
}
Insn *emit(Func *f, int blk, Insn in);
void insert_insn(Block *b, int pos, Insn in);
int new_reg(Func *f);
Insn *block_term(Block *b);
int successors(const Block *b, int succ[2]);
void cfg_analyse(Func *f); /* preds, reverse postorder, dominators */
int dominates(const Func *f, int a, int b);
int remove_unreachable(Func *f);
int count_insns(const Func *f);
void compact_blocks(Func *f);
void retarget(Block *b, int from, int to);
/* Operands an instruction reads, as pointers that a pass may rewrite. */
int insn_uses(Func *f, Insn *in, Opnd **uses, int max);
int insn_def(const Insn *in); /* destination register or -1 */

/* Bit sets over registers, for liveness. */
typedef struct Bits {
    int nwords;
    uint64_t *w;
} Bits;

typedef struct Liveness {
    int nb;
    int nregs;
    Bits *in, *out;
} Liveness;

void liveness(Func *f, Liveness *lv);
void liveness_free(Liveness *lv);
static inline int bit_get(const Bits *s, int i) { return (int)((s->w[i >> 6] >> (i & 63)) & 1u); }
static inline void bit_set(Bits *s, int i) { s->w[i >> 6] |= (uint64_t)1 << (i & 63); }
static inline void bit_clr(Bits *s, int i) { s->w[i >> 6] &= ~((uint64_t)1 << (i & 63)); }

/* ---- passes ---- */
typedef struct Options {
    int optimize;
    int unroll_loops;
    int force_mem;
    int cse_follow_jumps;
    int cse_skip_blocks;
    int expensive;
    int strength_reduce;
    int peephole;
    int schedule1;
    int schedule2;
    int inline_functions;
    int verify; /* run the original and the optimised program in the interpreter */
    int list_functions; /* how many functions to list in full */
} Options;

extern Options opt;

int pass_jump(Func *f); /* branch folding, threading, block merging, unreachable code */
int pass_fold(Func *f); /* constant propagation and folding within blocks */
int pass_cse(Func *f); /* value numbering over the dominator tree */
int pass_dce(Func *f); /* dead code by global liveness */
int pass_strength(Func *f); /* multiply/divide by constants, induction variables */
int pass_unroll(Func *f);
int pass_inline(Func *f);
int pass_peephole(Func *f);
int pass_schedule(Func *f, int *cycles_before, int *cycles_after);

/* ---- output ---- */
void print_insn(FILE *out, const Func *f, const Insn *in);
int format_insn(char *buf, size_t n, const Func *f, const Insn *in);
uint32_t func_checksum(const Func *f);
void print_func(FILE *out, const Func *f);

/* ---- checking interpreter (interp.c) ---- */
void verify_program(Func **original, Func **optimised, int n);

/* ---- driver (main.c) ---- */
void compile_function(Sym *fn, Node *body, Sym **params, int nparams);

#endif
