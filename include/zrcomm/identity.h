// libzrcomm-discovery.
//
// A device's identity (the identity member's six bytes) as text and back:
// two hex digits per byte, separated by colons, "02:5a:c6:12:01:05", the
// form in which the tool, the bindings and the page show it.
#ifndef ZRCOMM_IDENTITY_H
#define ZRCOMM_IDENTITY_H

#include <cstddef>
#include <string>
#include <vector>

#include "zrcomm/export.h"
#include "zrcomm/status.h"

// Bytes of an identity, the size of the identity member.
constexpr size_t kZrIdentitySize = 6;

// Lower-case colon hex of any number of bytes ("" for none).
ZRCOMM_API std::string ZrIdentityText(const unsigned char* bytes, size_t size);
ZRCOMM_API std::string ZrIdentityText(const std::vector<unsigned char>& identity);

// Exactly kZrIdentitySize groups of exactly two hex digits (either case),
// separated by single colons; anything else ("02:5a:c6:12:01:0", a sign,
// spaces, a seventh group) is kInvalidArgument with a reason that quotes
// the text and says what is wrong, and `out` is left as it was.
ZRCOMM_API ZrStatus ZrParseIdentity(const std::string& text, std::vector<unsigned char>* out);

#endif  // ZRCOMM_IDENTITY_H
