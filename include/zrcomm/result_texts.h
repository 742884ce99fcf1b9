// libzrcomm.
//
// The codec's result codes as words: each code's name, and what it means
// when the compose returns it and when the parse does.
#ifndef ZRCOMM_RESULT_TEXTS_H
#define ZRCOMM_RESULT_TEXTS_H

#include <cstdint>

#include "zrcomm/export.h"

// The name of a result code of UDPPacket or UDPUnpacket ("kErrField"), or
// "unknown result" for a value that is none of them.
ZRCOMM_API const char* ZrResultName(int32_t code);

// What a result code means when UDPPacketCompose returns it, and when
// UDPUnpacketParse returns it; one line, without a final full stop.
ZRCOMM_API const char* ZrComposeResultText(int32_t code);
ZRCOMM_API const char* ZrParseResultText(int32_t code);

#endif  // ZRCOMM_RESULT_TEXTS_H
