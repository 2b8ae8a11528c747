/* The input of the floating-point workloads that read one number a line. */
#ifndef ZEMLO_WORKLOAD_NUMBERS_H
#define ZEMLO_WORKLOAD_NUMBERS_H

#include <stdio.h>

/* Reads the next number from standard input: the first word of the next line that is not
 * blank and not a '#' comment.  Returns 0 at the end of the input or if that word is not a
 * number. */
int read_number(double *value, int *line_no);

#endif
