// libzrcomm-discovery.
//
// A record kept in the bytes its content needs. A decoded answer fills a
// few hundred of the 3.8 KB of a ZrCommRequest (its members are mostly
// zero, and each text is mostly its terminator's zeros): a program that
// keeps one answer per device keeps this instead, some 0.8 KB for an
// information reply, and unpacks a whole record when it reads one.
#ifndef ZRCOMM_PACKED_RECORD_H
#define ZRCOMM_PACKED_RECORD_H

#include <cstddef>
#include <vector>

#include "zrcomm/export.h"
#include "zrcomm/records.h"

class ZRCOMM_API ZrPackedRecord {
 public:
  // An empty record's: Unpack() gives a newly constructed ZrCommRequest.
  ZrPackedRecord() = default;
  explicit ZrPackedRecord(const ZrCommRequest& record) { Pack(record); }

  // Keeps the record: its plain members' non-zero 8-byte words, and each
  // channel's words that differ from a new channel's, with its DOInfo
  // entries. Every byte counts, also those after a text's terminator.
  void Pack(const ZrCommRequest& record);
  // The record packed, equal to it in every byte and every channel.
  ZrCommRequest Unpack() const;
  void UnpackInto(ZrCommRequest& record) const;

  // Bytes kept (the heap block that holds them may be a little larger).
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

#endif  // ZRCOMM_PACKED_RECORD_H
