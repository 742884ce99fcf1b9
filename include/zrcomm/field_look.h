// libzrcomm-discovery.
//
// A look at a datagram's field ids and lengths alone, without decoding it:
// which type it would decode to, and whether it carries channel fields
// that its type has no room for.
#ifndef ZRCOMM_FIELD_LOOK_H
#define ZRCOMM_FIELD_LOOK_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "zrcomm/export.h"

// What a look at a datagram's field ids and lengths alone tells, far
// cheaper than a decode: which type it would decode to and whether it
// carries channel fields. Unrecognised ids are passed over as the parser
// passes them; the look stops where a field runs past the end.
struct ZrFieldLook {
  bool framed = false;    // it starts with the magic; nothing else is set otherwise
  bool typeSeen = false;  // it has a type field (field 1) of four bytes
  int32_t type = 0;       // the last such field's value; 0, as decoded, without one
  int channelField = -1;  // the id of its first channel field; -1 for none
};
ZRCOMM_API ZrFieldLook ZrLookAtFields(const unsigned char* data, size_t size);

// False, with `why`, when the datagram carries channel fields although its
// type (its last type field, 0 without one) has no channel block: such
// padding can make one datagram decode into thousands of channels. A
// datagram without the magic is left to the parser to judge.
ZRCOMM_API bool ZrFieldsBelongToType(const unsigned char* data, size_t size, std::string* why);
// The same judgement from a look already taken.
ZRCOMM_API bool ZrFieldsBelongToType(const ZrFieldLook& look, std::string* why);

#endif  // ZRCOMM_FIELD_LOOK_H
