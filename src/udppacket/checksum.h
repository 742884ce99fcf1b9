#ifndef ZRCOMM_SRC_UDPPACKET_CHECKSUM_H
#define ZRCOMM_SRC_UDPPACKET_CHECKSUM_H

#include <cstdint>

// Stores the XOR of count bytes in *result. 0 on success; -1 (logged) for a
// null pointer or a count above the datagram size, leaving *result alone.
int32_t CalChkSum(const unsigned char* data, int32_t count, unsigned char* result);

#endif  // ZRCOMM_SRC_UDPPACKET_CHECKSUM_H
