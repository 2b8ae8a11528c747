/* A branchy interpreter-like workload: a small stack machine whose bytecode counts the primes
   below a bound by trial division, dispatched by a switch, as a scripting language's inner
   loop is. The argument is the bound. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { PUSH, LOAD, STORE, ADD, SUB, MOD, LT, JZ, JMP, DUP, MUL, HALT };

/* vars: 0 n, 1 count, 2 i, 3 d, 4 bound, 5 prime */
static const int64_t program[] = {
    PUSH, 2, STORE, 2,                      /* i = 2 */
    /* 4: outer */ LOAD, 2, LOAD, 4, LT, JZ, 68,
    PUSH, 1, STORE, 5, PUSH, 2, STORE, 3,   /* prime = 1; d = 2 */
    /* 19: inner */ LOAD, 3, LOAD, 3, MUL, LOAD, 2, PUSH, 1, ADD, LT, JZ, 52,
    LOAD, 2, LOAD, 3, MOD, JZ, 48,
    LOAD, 3, PUSH, 1, ADD, STORE, 3, JMP, 19,
    /* 48: composite */ PUSH, 0, STORE, 5,
    /* 52: done */ LOAD, 1, LOAD, 5, ADD, STORE, 1,
    LOAD, 2, PUSH, 1, ADD, STORE, 2, JMP, 4,
    /* 68 */ HALT};

int main(int argc, char** argv) {
    int64_t vars[8] = {0}, stack[64];
    vars[4] = argc > 1 ? atol(argv[1]) : 100000;
    int sp = 0;
    long pc = 0;
    for (;;) {
        switch (program[pc++]) {
        case PUSH: stack[sp++] = program[pc++]; break;
        case LOAD: stack[sp++] = vars[program[pc++]]; break;
        case STORE: vars[program[pc++]] = stack[--sp]; break;
        case ADD: sp--; stack[sp - 1] += stack[sp]; break;
        case SUB: sp--; stack[sp - 1] -= stack[sp]; break;
        case MUL: sp--; stack[sp - 1] *= stack[sp]; break;
        case MOD: sp--; stack[sp - 1] %= stack[sp]; break;
        case LT: sp--; stack[sp - 1] = stack[sp - 1] < stack[sp]; break;
        case DUP: stack[sp] = stack[sp - 1]; sp++; break;
        case JZ: { int64_t t = program[pc++]; if (!stack[--sp]) pc = t; break; }
        case JMP: pc = program[pc]; break;
        default:
            printf("primes below %lld: %lld\n", (long long)vars[4], (long long)vars[1]);
            return 0;
        }
    }
}
