/* The input of the floating-point workloads that read "name value" lines: each program lists
 * the names it takes, with their ranges, and reads them all from one file. */
#ifndef ZEMLO_WORKLOAD_PARAMS_H
#define ZEMLO_WORKLOAD_PARAMS_H

#include <stdio.h>

typedef struct {
    const char *name;
    double min, max;            /* accepted range, inclusive */
    int integer;                /* must be a whole number */
    double value;
    int seen;
} Param;

/* Reads "name value" lines ('#' starts a comment, blank lines are skipped) into params, each
 * name exactly once and within its range. Returns 1, or 0 after a message on standard error
 * that starts with the program's name and gives the line. */
int read_params(FILE *in, Param *params, int count, const char *program);

#endif
