/* The CRC-32 of zlib and PNG (polynomial 0xEDB88320), for the checksums the workloads print. */
#ifndef ZEMLO_WORKLOAD_CRC32_H
#define ZEMLO_WORKLOAD_CRC32_H

#include <stddef.h>
#include <stdint.h>

/* Fills the table; once, before the first crc32_of. */
void crc_init(void);
uint32_t crc32_of(const uint8_t* p, size_t n);

#endif
