/* Elementary functions that give the same bits on every machine, for the workloads whose
 * output must be the same natively, under qemu-riscv64 and under the simulators: the C
 * library's own may differ in the last bit between x86-64 and riscv64. */
#ifndef ZEMLO_WORKLOAD_PORTABLE_MATH_H
#define ZEMLO_WORKLOAD_PORTABLE_MATH_H

/* e^x; 0 below -708, and e^709 above 709. */
double portable_exp(double x);

#endif
