// The receiving side of the catalogue for one walk over a datagram: stores
// each field in its member, sets its presence bit, and keeps the channel
// cursor that tells which channel of which map a channel field belongs to.
#ifndef ZRCOMM_SRC_RECORDS_FIELD_DECODER_H
#define ZRCOMM_SRC_RECORDS_FIELD_DECODER_H

#include <map>

#include "zrcomm/catalogue.h"
#include "zrcomm/records.h"

namespace zrcomm::detail {

class FieldDecoder {
 public:
  // The cursor starts at key 0 of channels.
  explicit FieldDecoder(ZrCommRequest& record);

  // Decodes one catalogued field whose n data bytes lie inside the
  // datagram. false when n breaks the row's length rule: then nothing is
  // stored, no channel is created and the cursor does not move.
  bool Decode(const ZrFieldInfo& row, const unsigned char* data, int n);

 private:
  ZrCommRequest& record_;
  std::map<int32_t, ZrChConf>* map_;
  int32_t key_ = 0;
};

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_RECORDS_FIELD_DECODER_H
