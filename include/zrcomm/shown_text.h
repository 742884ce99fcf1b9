// libzrcomm-discovery.
//
// A device's text as people and programs are shown it: the one rule for
// the characters that are escaped, a text in a table and as the value of a
// JSON string, and its width on a terminal.
#ifndef ZRCOMM_SHOWN_TEXT_H
#define ZRCOMM_SHOWN_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "zrcomm/export.h"

// The one rule for showing a device's text, wherever a table, a JSON
// document or a page shows one: a code point of the generated table
// (controls, format characters, bidirectional controls, default-ignorable
// code points, line and paragraph separators, surrogates, private use and
// unassigned code points) is never shown as itself, nor is a byte that is
// not well-formed UTF-8.
ZRCOMM_API bool ZrIsEscapedCodePoint(uint32_t code);

// Well-formed UTF-8 without any code point of the table.
ZRCOMM_API bool ZrIsPrintableUtf8(const unsigned char* data, size_t length);

// The text as a table, a watch line or a page shows it: each code point of
// the table as \uXXXX (\u{XXXXX} beyond U+FFFF, lowercase hex), each byte
// that is not well-formed UTF-8 as \xHH; the rest untouched. Such a text
// holds nothing that a terminal acts on.
ZRCOMM_API std::string ZrShownText(const unsigned char* data, size_t length);
ZRCOMM_API std::string ZrShownText(const std::string& text);

// A text's bytes as the value of a JSON string, which must be UTF-8: each
// byte that is not well-formed UTF-8 as \xHH (80 to ff), and a backslash
// doubled where what follows it would otherwise read as such an escape or
// as a doubled backslash. A JSON writer then writes the table's code points
// as \u escapes of JSON (ZrEscapeInvisible).
ZRCOMM_API std::string ZrTextAsJsonString(const unsigned char* data, size_t length);
// The bytes of such a value: \xHH with HH from 80 to ff is that byte, a
// doubled backslash is one, and every other character itself. The inverse
// of ZrTextAsJsonString, byte for byte.
ZRCOMM_API std::string ZrJsonStringBytes(const std::string& value);

// A JSON text with every code point of the table written as a \u escape of
// JSON (a surrogate pair beyond U+FFFF): the document reads back the same,
// and shown raw it holds nothing that a terminal acts on. The controls
// below U+0020 are left as they are: a JSON writer escapes them in strings.
ZRCOMM_API std::string ZrEscapeInvisible(const std::string& json);

// Columns that the text takes on a terminal: each code point's wcwidth
// under a UTF-8 locale (2 for CJK, 0 for combining marks), 1 for each byte
// that is not well-formed UTF-8.
ZRCOMM_API size_t ZrDisplayWidth(const std::string& text);

// The bytes before the first zero byte, at most capacity of them: the text
// that a text member holds.
ZRCOMM_API size_t ZrTextLength(const unsigned char* member, size_t capacity);

#endif  // ZRCOMM_SHOWN_TEXT_H
