// libzrcomm-discovery.
//
// The codec with its reasons: composing and decoding that return why a
// record or a datagram was refused, in words, instead of only a code. The
// decoder is in decoder.h, the look at a datagram's fields in field_look.h.
#ifndef ZRCOMM_DATAGRAM_H
#define ZRCOMM_DATAGRAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zrcomm/decoder.h"
#include "zrcomm/export.h"
#include "zrcomm/field_look.h"
#include "zrcomm/records.h"
#include "zrcomm/status.h"

// Composes one datagram into `out`. A refusal is kRefused with the result
// code in detail and, in reason, its meaning and the library's log lines.
ZRCOMM_API ZrStatus ZrComposeDatagram(const ZrCommRequest& request,
                                      std::vector<unsigned char>* out);

#endif  // ZRCOMM_DATAGRAM_H
