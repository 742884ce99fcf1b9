// The name and meaning of every result code of the packet classes.
#include "zrcomm/layouts.h"
#include "zrcomm/udppacket.h"

namespace {

// A code carries two texts because its meaning depends on the direction: kErrParam stands for an
// overlong field or missing data when composing, but for a datagram of the wrong length when
// parsing.
struct ResultRow {
  int32_t code;
  const char* name;
  const char* composeText;
  const char* parseText;
};

// Rows are matched by code and not by position, so their order is free. If two rows shared a code,
// only the first would be found.
const ResultRow kResults[] = {
    {kOk, "kOk", "composed", "accepted"},
    {kErrParam, "kErrParam", "a field's data would be longer than 255 bytes, or data is missing",
     "a datagram must be 8 to 32768 bytes long"},
    {kErrPacketSize, "kErrPacketSize", "the datagram would grow past 32768 bytes",
     "the datagram would grow past 32768 bytes"},
    {kErrType, "kErrType", "the request type has no datagram layout",
     "the first 8 bytes are not the magic"},
    {kErrState, "kErrState", "nothing has been composed yet",
     "no checksum field, and the request type has no presence check"},
    {kErrField, "kErrField", "the checksum could not be computed",
     "a field breaks its length rule, or a field that the request type requires is missing"},
    {kErrNotParsed, "kErrNotParsed", "nothing has been parsed yet", "nothing has been parsed yet"},
    {kErrChecksum, "kErrChecksum", "the checksum could not be computed",
     "the checksum field does not match the datagram"},
};

// The pointer leads into the static table, so it stays valid and is not the caller's to free. It
// is null for a code without a row, so test it before reading a member.
const ResultRow* Find(int32_t code) {
  for (const ResultRow& row : kResults) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace

// Both outcomes are string literals, so the result can go straight into a format string's
// arguments without a null test.
const char* ZrResultName(int32_t code) {
  const ResultRow* row = Find(code);
  return row != nullptr ? row->name : "unknown result";
}

const char* ZrComposeResultText(int32_t code) {
  const ResultRow* row = Find(code);
  return row != nullptr ? row->composeText : "unknown result";
}

const char* ZrParseResultText(int32_t code) {
  const ResultRow* row = Find(code);
  return row != nullptr ? row->parseText : "unknown result";
}
