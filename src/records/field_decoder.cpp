#include "records/field_decoder.h"

#include "records/field_tables.h"

namespace zrcomm::detail {

FieldDecoder::FieldDecoder(ZrCommRequest& record) : record_(record), map_(&record.channels) {}

bool FieldDecoder::Decode(const ZrFieldInfo& row, const unsigned char* data, int n) {
  if (!row.Accepts(n)) return false;
  if (row.encoding == ZrEncoding::kMapSwitch) {
    // One way only: nothing makes channels current again.
    if (BigEndianValue(data, n) == kZrMapSwitchValue) {
      map_ = &record_.channels2;
      key_ = 0;
    }
    return true;
  }
  unsigned char* member =
      row.scope == ZrFieldScope::kRequest ? row.In(record_) : row.In((*map_)[key_]);
  StoreField(row, member, data, n);
  if (row.presenceBit >= 0) record_.fieldMask |= 1u << row.presenceBit;
  if (row.id == kZrChannelCloseFieldId) ++key_;
  return true;
}

}  // namespace zrcomm::detail
