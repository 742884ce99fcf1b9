// libzrcomm-discovery.
//
// The pieces of JSON text that the layer's writers share: a string written
// as the tool writes every string.
#ifndef ZRCOMM_JSON_WRITER_H
#define ZRCOMM_JSON_WRITER_H

#include <cstdint>
#include <string>

#include "zrcomm/export.h"

// Appends `value` (UTF-8) to *out as a JSON string in quotes: '"' and '\'
// escaped, the controls below U+0020 as \b \t \n \f \r or \u00xx, and every
// other code point of the escaping rule (ZrIsEscapedCodePoint) as a \u
// escape (a surrogate pair beyond U+FFFF); the rest as it is. Give a
// device's text through ZrTextAsJsonString first, so that it is UTF-8.
ZRCOMM_API void ZrAppendJsonString(std::string* out, const std::string& value);

// Appends the number in decimal.
ZRCOMM_API void ZrAppendJsonNumber(std::string* out, int64_t value);

#endif  // ZRCOMM_JSON_WRITER_H
