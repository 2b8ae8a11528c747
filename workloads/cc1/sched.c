/*
 * List scheduling of each basic block for a two-issue in-order machine with the latencies of a
 * small pipelined integer core: loads 3 cycles, multiplies 4, divides 20, calls 8, the rest 1.
 *
 * The dependence graph joins every pair of instructions that must stay in order: a register
 * read after its write (the producer's latency), a write after a read (0: same cycle, later
 * slot), two writes (1), and memory operations of which one is a store or a call.  Priority is
 * the longest latency path to the end of the block; ties keep the original order, so the result
 * is deterministic.  The block's jump, branch or return stays last.
 */
#include "cc1.h"

#define ISSUE_WIDTH 2

static int latency(const Insn *in)
{
    switch (in->op) {
    case OP_LDW: case OP_LDB: return 3;
    case OP_MUL: return 4;
    case OP_DIV: case OP_MOD: return 20;
    case OP_CALL: return 8;
    default: return 1;
    }
}

typedef struct SNode {
    int def;
    int nuse;
    int use[18];
    int mem; /* 0 none, 1 load, 2 store, 3 call */
    int lat;
} SNode;

static void describe(Func *f, Insn *in, SNode *s)
{
    s->def = insn_def(in);
    s->nuse = 0;
    Opnd *u[20];
    int nu = insn_uses(f, in, u, 20);
    for (int j = 0; j < nu && s->nuse < 18; j++)
        if (u[j]->kind == OK_REG)
            s->use[s->nuse++] = u[j]->v;
    s->mem = is_load(in->op) ? 1 : is_store(in->op) ? 2 : in->op == OP_CALL ? 3 : 0;
    s->lat = latency(in);
}

static int reads(const SNode *s, int r)
{
    for (int j = 0; j < s->nuse; j++)
        if (s->use[j] == r)
            return 1;
    return 0;
}

/* Required distance from i to a later j, or -1 when they are independent. */
static int dependence(const SNode *i, const SNode *j)
{
    int d = -1;
    if (i->def >= 0 && reads(j, i->def))
        d = i->lat;
    if (j->def >= 0 && reads(i, j->def) && d < 0)
        d = 0;
    if (i->def >= 0 && i->def == j->def && d < 1)
        d = 1;
    if (i->mem && j->mem && (i->mem >= 2 || j->mem >= 2) && d < 1)
        d = i->mem == 1 ? 0 : 1;
    return d;
}

static int schedule_block(Func *f, Block *b, int *before, int *after)
{
    int m = b->n - 1;
    if (m < 1)
        return 0;
    SNode *s = xmalloc((size_t)m * sizeof *s);
    for (int i = 0; i < m; i++)
        describe(f, &b->in[i], &s[i]);
    signed char *dep = xmalloc((size_t)m * (size_t)m);
    int *npred = xcalloc((size_t)m, sizeof *npred);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < m; j++) {
            int d = j > i ? dependence(&s[i], &s[j]) : -1;
            dep[(size_t)i * (size_t)m + (size_t)j] = (signed char)d;
            if (d >= 0)
                npred[j]++;
        }
    int *prio = xmalloc((size_t)m * sizeof *prio);
    for (int i = m - 1; i >= 0; i--) {
        int best = 0;
        for (int j = i + 1; j < m; j++)
            if (dep[(size_t)i * (size_t)m + (size_t)j] >= 0 && prio[j] > best)
                best = prio[j];
        prio[i] = best + s[i].lat;
    }
    /* The order as written, issued in order. */
    int *t = xmalloc((size_t)m * sizeof *t);
    int cycle = 0, slots = 0, finish = 0;
    for (int j = 0; j < m; j++) {
        int ready = cycle;
        for (int i = 0; i < j; i++) {
            int d = dep[(size_t)i * (size_t)m + (size_t)j];
            if (d >= 0 && t[i] + d > ready)
                ready = t[i] + d;
        }
        if (ready > cycle) {
            cycle = ready;
            slots = 0;
        }
        if (slots == ISSUE_WIDTH) {
            cycle++;
            slots = 0;
        }
        t[j] = cycle;
        slots++;
        if (cycle + s[j].lat > finish)
            finish = cycle + s[j].lat;
    }
    *before += finish;
    /* List scheduling. */
    int *earliest = xcalloc((size_t)m, sizeof *earliest);
    int *order = xmalloc((size_t)m * sizeof *order);
    char *done = xcalloc((size_t)m, 1);
    int nsched = 0;
    cycle = 0;
    finish = 0;
    while (nsched < m) {
        int issued = 0;
        while (issued < ISSUE_WIDTH) {
            int pick = -1;
            for (int i = 0; i < m; i++)
                if (!done[i] && npred[i] == 0 && earliest[i] <= cycle && (pick < 0 || prio[i] > prio[pick]))
                    pick = i;
            if (pick < 0)
                break;
            done[pick] = 1;
            order[nsched++] = pick;
            issued++;
            if (cycle + s[pick].lat > finish)
                finish = cycle + s[pick].lat;
            for (int j = pick + 1; j < m; j++) {
                int d = dep[(size_t)pick * (size_t)m + (size_t)j];
                if (d >= 0) {
                    npred[j]--;
                    if (cycle + d > earliest[j])
                        earliest[j] = cycle + d;
                }
            }
        }
        cycle++;
    }
    *after += finish;
    int moved = 0;
    Insn *tmp = xmalloc((size_t)m * sizeof *tmp);
    for (int k = 0; k < m; k++) {
        tmp[k] = b->in[order[k]];
        if (order[k] != k)
            moved = 1;
    }
    memcpy(b->in, tmp, (size_t)m * sizeof *tmp);
    free(tmp);
    free(s);
    free(dep);
    free(npred);
    free(prio);
    free(t);
    free(earliest);
    free(order);
    free(done);
    return moved;
}

int pass_schedule(Func *f, int *cycles_before, int *cycles_after)
{
    int changes = 0;
    *cycles_before = *cycles_after = 0;
    for (int i = 0; i < f->nb; i++)
        changes += schedule_block(f, &f->b[i], cycles_before, cycles_after);
    return changes;
}
