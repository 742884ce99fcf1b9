/*
 * Turns the packet classes' numeric result codes into text for messages. One function pairs a code
 * with the name of its constant; the other two give a reason, one for parsing and one for
 * composing, because the same code means different things in the two directions. They share no
 * state and accept any number, since a code without a case of its own gets a general text.
 */
#include "results.h"

#include <zrcomm/udppacket.h>

namespace zrtool {

std::string ResultName(int32_t code) {
  const char* name = "unknown result";
  switch (code) {
    case kOk:
      name = "kOk";
      break;
    case kErrParam:
      name = "kErrParam";
      break;
    case kErrPacketSize:
      name = "kErrPacketSize";
      break;
    case kErrType:
      name = "kErrType";
      break;
    case kErrState:
      name = "kErrState";
      break;
    case kErrField:
      name = "kErrField";
      break;
    case kErrNotParsed:
      name = "kErrNotParsed";
      break;
    case kErrChecksum:
      name = "kErrChecksum";
      break;
  }
  // The number stays in the text, so an unknown code can still be told apart: 99 gives "unknown
  // result (99)".
  return std::string(name) + " (" + std::to_string(code) + ")";
}

std::string ParseFailureReason(int32_t code, int32_t type) {
  switch (code) {
    case kOk:
      return "accepted";
    case kErrParam:
      return "a datagram must have " + std::to_string(kZrMagicSize) + " to " +
             std::to_string(kZrMaxDatagram) + " bytes";
    case kErrType:
      return "the first " + std::to_string(kZrMagicSize) + " bytes are not the magic";
    case kErrState:
      return "no checksum field, and type " + std::to_string(type) + " has no presence check";
    case kErrField:
      return "a field breaks its length rule, or a field that the type requires is missing";
    case kErrChecksum:
      return "the checksum field does not match the datagram";
    // kErrPacketSize and kErrNotParsed have no parse reason here and end up in this branch.
    default:
      return "refused";
  }
}

std::string ComposeFailureReason(int32_t code, int32_t type) {
  switch (code) {
    case kOk:
      return "composed";
    case kErrParam:
      return "a field's data would be longer than " + std::to_string(kZrMaxFieldData) + " bytes";
    case kErrPacketSize:
      return "the datagram would grow past " + std::to_string(kZrMaxDatagram) + " bytes";
    case kErrType:
      return "request type " + std::to_string(type) + " has no datagram layout";
    case kErrField:
      return "the checksum could not be computed";
    default:
      return "refused";
  }
}

}  // namespace zrtool
