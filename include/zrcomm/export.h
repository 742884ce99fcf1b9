// libzrcomm and libzrcomm-discovery.
//
// Symbol visibility for libzrcomm. The library is compiled with hidden
// visibility; only declarations marked ZRCOMM_API belong to its ABI.
#ifndef ZRCOMM_EXPORT_H
#define ZRCOMM_EXPORT_H

#define ZRCOMM_API __attribute__((visibility("default")))

#endif  // ZRCOMM_EXPORT_H
