#!/usr/bin/env python3
"""Writes eri_sp.c, the straight-line two-electron integral code of fpppp.

    python3 gen_eri.py > eri_sp.c

The output is committed; the build does not run this script.  It is kept so
that the formulas can be regenerated (or checked) rather than edited by hand.

For one primitive quartet of sp shells (s, px, py, pz on each of the centres
A, B, C, D) the generated code evaluates every integral (ab|cd) and the
derivatives along the coordinates of A, B and C,

    d/dA_i (ab|cd) = 2 alpha (a+1_i b|cd) - N_i(a) (a-1_i b|cd)

(likewise for B with beta and for C with gamma; D follows from translational
invariance in the caller), and contracts them at once with the weights that
the caller supplies.  The integrals come in three stages, each a function
whose body is one long basic block:

  1. the Obara-Saika vertical recurrence for [e0|f0]^(m), from the Boys
     function values f0..f5 (which carry the quartet's prefactor):
       [e+1_i 0|f0]^m = PA_i [e0|f0]^m + WP_i [e0|f0]^(m+1)
                        + N_i(e)/(2 zeta) ([e-1_i 0|f0]^m - rho/zeta [e-1_i 0|f0]^(m+1))
                        + N_i(f)/(2 (zeta+eta)) [e0|f-1_i 0]^(m+1)
       [00|f+1_i 0]^m = QC_i [00|f0]^m + WQ_i [00|f0]^(m+1)
                        + N_i(f)/(2 eta) ([00|f-1_i 0]^m - rho/eta [00|f-1_i 0]^(m+1))
  2. the horizontal recurrence on the ket, (e0|c d+1_i) = (e0|c+1_i d) + CD_i (e0|cd);
  3. the horizontal recurrence on the bra, (a b+1_i|cd) = (a+1_i b|cd) + AB_i (ab|cd),
     with the weighted sums; this stage is split in four functions by the
     bra's first function (s, px, py, pz), so that no single block grows so
     large that compiling it takes minutes.

Each stage hands its results to the next through an array, so the stages
communicate by ordinary loads and stores, as the spilled registers of a long
hand-written block would.
"""

import sys

AXES = "xyz"
SP = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]  # s, px, py, pz
SP_NAMES = ["s", "x", "y", "z"]
ZERO = (0, 0, 0)
SUMS = ["ej", "ek"] + ["%s%s" % (g, ax) for g in ("ra", "rb", "rc", "la", "lb", "lc")
                       for ax in AXES]


def plus(f, i):
    g = list(f)
    g[i] += 1
    return tuple(g)


def minus(f, i):
    g = list(f)
    g[i] -= 1
    return tuple(g)


def first_axis(f):
    for i in range(3):
        if f[i] > 0:
            return i
    return -1


def stage_of(key):
    if key[0] == "v":
        return 0
    _, a, b, c, d = key
    if b != ZERO:
        return 2
    if d != ZERO:
        return 1
    return 0


class Graph:
    """The recurrences as a graph: key -> (list of child keys, C template)."""

    def __init__(self):
        self.nodes = {}

    def vrr(self, a, c, m):
        key = ("v", a, c, m)
        if key in self.nodes:
            return key
        if sum(a) == 0 and sum(c) == 0:
            self.nodes[key] = ([], "f%d" % m)
        elif sum(a) > 0:
            i = first_axis(a)
            a1 = minus(a, i)
            kids = [self.vrr(a1, c, m), self.vrr(a1, c, m + 1)]
            expr = "pa%s * {0} + wp%s * {1}" % (AXES[i], AXES[i])
            if a1[i] > 0:
                a2 = minus(a1, i)
                coef = "oo2z" if a1[i] == 1 else "%d.0 * oo2z" % a1[i]
                kids += [self.vrr(a2, c, m), self.vrr(a2, c, m + 1)]
                expr += " + %s * ({%d} - roz * {%d})" % (coef, len(kids) - 2, len(kids) - 1)
            if c[i] > 0:
                coef = "oo2ze" if c[i] == 1 else "%d.0 * oo2ze" % c[i]
                kids.append(self.vrr(a1, minus(c, i), m + 1))
                expr += " + %s * {%d}" % (coef, len(kids) - 1)
            self.nodes[key] = (kids, expr)
        else:
            i = first_axis(c)
            c1 = minus(c, i)
            kids = [self.vrr(a, c1, m), self.vrr(a, c1, m + 1)]
            expr = "qc%s * {0} + wq%s * {1}" % (AXES[i], AXES[i])
            if c1[i] > 0:
                c2 = minus(c1, i)
                coef = "oo2e" if c1[i] == 1 else "%d.0 * oo2e" % c1[i]
                kids += [self.vrr(a, c2, m), self.vrr(a, c2, m + 1)]
                expr += " + %s * ({%d} - roe * {%d})" % (coef, len(kids) - 2, len(kids) - 1)
            self.nodes[key] = (kids, expr)
        return key

    # (ab|cd): the bra first, then the ket, then the vertical recurrence.
    def hrr(self, a, b, c, d):
        key = ("h", a, b, c, d)
        if key in self.nodes:
            return key
        if b != ZERO:
            i = first_axis(b)
            b1 = minus(b, i)
            kids = [self.hrr(plus(a, i), b1, c, d), self.hrr(a, b1, c, d)]
            self.nodes[key] = (kids, "{0} + ab%s * {1}" % AXES[i])
        elif d != ZERO:
            i = first_axis(d)
            d1 = minus(d, i)
            kids = [self.hrr(a, b, plus(c, i), d1), self.hrr(a, b, c, d1)]
            self.nodes[key] = (kids, "{0} + cd%s * {1}" % AXES[i])
        else:
            self.nodes[key] = ([self.vrr(a, c, 0)], "{0}")
        return key


def quadruples():
    for ia, a in enumerate(SP):
        for ib, b in enumerate(SP):
            for ic, c in enumerate(SP):
                for id_, d in enumerate(SP):
                    yield ia, ((ia * 4 + ib) * 4 + ic) * 4 + id_, (a, b, c, d), (ib, ic, id_)


def accumulation(g, a, b, c, d, idx):
    """(sum name, weight array, key) for everything quadruple idx adds to."""
    out = []
    base = g.hrr(a, b, c, d)
    out.append(("ej", "wj", base))
    out.append(("ek", "wk", base))
    for i, ax in enumerate(AXES):
        out.append(("ra" + ax, "wt", g.hrr(plus(a, i), b, c, d)))
        out.append(("rb" + ax, "wt", g.hrr(a, plus(b, i), c, d)))
        out.append(("rc" + ax, "wt", g.hrr(a, b, plus(c, i), d)))
        # The lowering terms: only a p function along i has one.
        if a[i] == 1:
            out.append(("la" + ax, "wt", g.hrr(ZERO, b, c, d)))
        if b[i] == 1:
            out.append(("lb" + ax, "wt", g.hrr(a, ZERO, c, d)))
        if c[i] == 1:
            out.append(("lc" + ax, "wt", g.hrr(a, b, ZERO, d)))
    return out


class Stage:
    """Emits the nodes of one stage that a set of roots needs, in dependency order."""

    def __init__(self, g, stage, inputs, input_array):
        self.g = g
        self.stage = stage
        self.inputs = inputs            # key -> slot in the previous stage's array
        self.input_array = input_array
        self.names = {}
        self.lines = []
        self.flops = 0

    def ref(self, key):
        if key in self.names:
            return self.names[key]
        if stage_of(key) < self.stage or (key[0] == "h" and stage_of(key) == 0 and self.stage > 0):
            name = "%s[%d]" % (self.input_array, self.inputs[key])
            self.names[key] = name
            return name
        kids, expr = self.g.nodes[key]
        args = [self.ref(k) for k in kids]
        if expr == "{0}":               # an alias of its only child
            name = args[0]
        elif not kids:
            name = expr
        else:
            name = "t%d" % len(self.lines)
            self.lines.append("    const double %s = %s;" % (name, expr.format(*args)))
            self.flops += expr.count("*") + expr.count("+") + expr.count("-")
        self.names[key] = name
        return name


def main():
    g = Graph()
    groups = [[] for _ in SP]
    for ia, idx, (a, b, c, d), _ in quadruples():
        groups[ia].append((idx, (a, b, c, d), accumulation(g, a, b, c, d, idx)))

    # Which nodes each stage needs from the one before: walk the graph once.
    def collect(key, stage, seen, need):
        if key in seen:
            return
        seen.add(key)
        s = stage_of(key)
        if s < stage:
            need.add(key)
            return
        kids, expr = g.nodes[key]
        if key[0] == "h" and s == 0:
            need.add(key)
            return
        for k in kids:
            collect(k, stage, seen, need)

    roots = {key for grp in groups for _, _, acc in grp for _, _, key in acc}
    need_ket = set()     # stage 1 (or pass-through stage 0) values the bra stage reads
    seen = set()
    for key in roots:
        collect(key, 2, seen, need_ket)
    need_ket = sorted(need_ket, key=repr)
    need_vrr = set()     # [e0|f0]^(0) values the ket stage reads
    seen = set()
    for key in need_ket:
        if stage_of(key) == 1:
            collect(key, 1, seen, need_vrr)
        else:
            need_vrr.add(key)
    need_vrr = sorted(need_vrr, key=repr)
    vslot = {k: n for n, k in enumerate(need_vrr)}
    kslot = {k: n for n, k in enumerate(need_ket)}

    out = sys.stdout
    funcs = []
    total_flops = 0
    total_nodes = 0

    # Stage 1: vertical recurrence.
    st = Stage(g, 0, {}, "")
    stores = []
    for k in need_vrr:
        vk = g.nodes[k][0][0] if k[0] == "h" else k
        stores.append("    v[%d] = %s;" % (vslot[k], st.ref(vk)))
    total_flops += st.flops
    total_nodes += len(st.lines)
    funcs.append(("static void VerticalStage(const PrimQuartet *q, double *v)",
                  ["pa", "wp", "qc", "wq", "oo2z", "oo2e", "oo2ze", "roz", "roe", "f"],
                  st.lines + [""] + stores))

    # Stage 2: ket horizontal recurrence.
    st = Stage(g, 1, vslot, "v")
    stores = []
    for k in need_ket:
        stores.append("    k[%d] = %s;" % (kslot[k], st.ref(k)))
    total_flops += st.flops
    total_nodes += len(st.lines)
    funcs.append(("static void KetStage(const PrimQuartet *q, const double *v, double *k)",
                  ["cd"], st.lines + [""] + stores))

    # Stage 3: bra horizontal recurrence and the weighted sums, per bra function.
    for ia, grp in enumerate(groups):
        st = Stage(g, 2, kslot, "k")
        # The sums live in locals: through p they could alias the weights.
        body = ["    double %s = p->%s;" % (v, v) for v in SUMS]
        for idx, (a, b, c, d), acc in grp:
            body.append("    /* (%s %s|%s %s) */" % tuple(SP_NAMES[SP.index(f)] for f in (a, b, c, d)))
            mark = len(st.lines)
            refs = [(s, w, st.ref(key)) for s, w, key in acc]
            body.extend(st.lines[mark:])
            for s, w, r in refs:
                body.append("    %s += %s[%d] * %s;" % (s, w, idx, r))
        body.extend("    p->%s = %s;" % (v, v) for v in SUMS)
        total_flops += st.flops
        total_nodes += len(st.lines)
        funcs.append(("static void BraStage%s(const PrimQuartet *q, const double *k, const double *wj,\n"
                      "                          const double *wk, const double *wt, Partial *p)"
                      % SP_NAMES[ia].upper(), ["ab"], body))

    out.write("""/*
 * eri_sp.c: the integrals and integral derivatives of one primitive quartet
 * of sp shells, contracted with the caller's weights.
 *
 * Written by gen_eri.py (python3 gen_eri.py > eri_sp.c); regenerate rather
 * than edit.  The recurrences and the layout of the weights are described
 * there and in eri_sp.h.  Intermediates: %d, floating-point operations in the
 * recurrences: %d, values passed from the vertical to the ket stage: %d, from
 * the ket to the bra stage: %d.
 */
#include "eri_sp.h"

typedef struct {
    double %s;
} Partial;
""" % (total_nodes, total_flops, len(need_vrr), len(need_ket), ", ".join(SUMS)))

    for sig, loads, body in funcs:
        out.write("\n%s\n{\n" % sig)
        used = "\n".join(body)
        uses_q = False
        for v in loads:
            if v == "f":
                for m in range(6):
                    if "f%d" % m in used:
                        out.write("    const double f%d = q->f[%d];\n" % (m, m))
                        uses_q = True
            elif v in ("pa", "wp", "qc", "wq", "ab", "cd"):
                for i, ax in enumerate(AXES):
                    if v + ax in used:
                        out.write("    const double %s%s = q->%s[%d];\n" % (v, ax, v, i))
                        uses_q = True
            elif v in used:
                out.write("    const double %s = q->%s;\n" % (v, v))
                uses_q = True
        if not uses_q:
            out.write("    (void)q;\n")
        out.write("\n".join(body) + "\n}\n")

    out.write("""
void EriSpQuartet(const PrimQuartet *q, const double *wj, const double *wk, const double *wt,
                  QuartetSums *acc)
{
    double v[%d], k[%d];
    Partial p = {%s};

    VerticalStage(q, v);
    KetStage(q, v, k);
    BraStageS(q, k, wj, wk, wt, &p);
    BraStageX(q, k, wj, wk, wt, &p);
    BraStageY(q, k, wj, wk, wt, &p);
    BraStageZ(q, k, wj, wk, wt, &p);

    acc->ej += p.ej;
    acc->ek += p.ek;
""" % (len(need_vrr), len(need_ket), ", ".join("0.0" for _ in SUMS)))
    for gname, s, m, two in (("ga", "ra", "la", "twoa"), ("gb", "rb", "lb", "twob"),
                             ("gc", "rc", "lc", "twoc")):
        for i, ax in enumerate(AXES):
            out.write("    acc->%s[%d] += q->%s * p.%s%s - p.%s%s;\n" % (gname, i, two, s, ax, m, ax))
    out.write("}\n")


if __name__ == "__main__":
    main()
