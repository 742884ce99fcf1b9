// What decoding a composed datagram must give back: the record it was
// composed from, less what the wire cannot carry. Shared by the round-trip
// tests, the re-compose fuzz target and the replay of its findings.
#ifndef ZRCOMM_TESTS_DECODE_HARNESS_ROUND_TRIP_H
#define ZRCOMM_TESTS_DECODE_HARNESS_ROUND_TRIP_H

#include <cstddef>
#include <set>
#include <string>

#include "zrcomm/records.h"

namespace zrdecode {

// The id of every field in a well-formed datagram.
std::set<unsigned> CarriedIds(const unsigned char* datagram, int length);

// The record that decoding must yield for a datagram composed from `sent`
// that carried the fields `carried`. Starting from a reset record:
// - each carried request-level field's member comes from `sent`: values,
//   raw and 32-byte members unchanged, flags as 0 or 1, texts up to their
//   first zero byte (or capacity) and zero bytes after them;
// - when channel blocks were carried (field 25), the channels of
//   `sent.channels` under keys 0 to channelCount - 1, in key order,
//   renumbered from 0; those of `sent.channels2` likewise, but only when
//   the map switch was carried too. In each, carried channel fields
//   come from `sent` as above (a preset text up to the end of its last
//   whole pair), every other member keeps its default (field65 1, spare
//   members 0, no DOInfo entries);
// - fieldMask holds the bit of every carried field that has one;
// - channelCount, dstAddr and every spare member stay zero.
ZrCommRequest ExpectedDecode(const ZrCommRequest& sent, const std::set<unsigned>& carried);

// A datagram taken through decode, compose, decode. Mismatch is empty
// unless a step broke its contract: if the first decode accepts, the
// record is composed again (channelCount covering every decoded key; a
// type that has no datagram layout is replaced by one that has), and
// unless that record does not fit a datagram, the second decode must
// accept and yield ExpectedDecode of the re-composed record, and one more
// compose and decode must give that second record back unchanged.
struct ReparseOutcome {
  bool accepted = false;    // the first decode accepted the datagram
  bool recomposed = false;  // the whole cycle ran
  std::string mismatch;
};
ReparseOutcome CheckReparse(const unsigned char* data, size_t size);

}  // namespace zrdecode

#endif  // ZRCOMM_TESTS_DECODE_HARNESS_ROUND_TRIP_H
