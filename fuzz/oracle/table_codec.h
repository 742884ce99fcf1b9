// The codec as an interpreter of the public tables, the way libzrcomm ran
// before its per-id code was generated from them: each field looked up in
// the catalogue (ZrFindField) and stored or sent by its row's encoding,
// each body walked from its layout (ZrFindLayout), the channel keys visited
// one by one from 0 to channelCount - 1. The differential fuzz target holds
// the library to it: same result, same bytes, same record and the same log
// lines in the same order for every input.
#ifndef ZRCOMM_FUZZ_ORACLE_TABLE_CODEC_H
#define ZRCOMM_FUZZ_ORACLE_TABLE_CODEC_H

#include <cstdint>
#include <string>
#include <vector>

#include "zrcomm/records.h"
#include "zrcomm/udppacket.h"

namespace zroracle {

// One log line as "function(): message".
using LogLines = std::vector<std::string>;

// UDPUnpacketParse into record (reset first); the lines that the library
// would log are appended to log.
int32_t TableParse(const unsigned char* data, int length, ZrCommRequest& record, LogLines& log);

// UDPPacketCompose of request into packet, through the builder's public
// primitives (whose own lines the library logs).
int32_t TableCompose(UDPPacket& packet, const ZrCommRequest& request);

}  // namespace zroracle

#endif  // ZRCOMM_FUZZ_ORACLE_TABLE_CODEC_H
