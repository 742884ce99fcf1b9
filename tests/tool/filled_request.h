// Requests whose members all hold distinct, non-default values, composed
// with the library, for the tests of decode and encode.
#ifndef ZRCOMM_TESTS_TOOL_FILLED_REQUEST_H
#define ZRCOMM_TESTS_TOOL_FILLED_REQUEST_H

#include <zrcomm/records.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zrtest {

// Every request-level member filled through the catalogue, two channels in
// `channels` and one in `channels2`, and these special cases:
//   field05  printable UTF-8 beyond ASCII
//   field13  bytes that are not UTF-8
//   field35  a text followed, after a zero byte, by more bytes
ZrCommRequest FilledRequest(int32_t type);

// The first channel-map key 1 carries field24 = "second channel".
constexpr const char* kSecondChannelText = "second channel";
constexpr const char* kUtf8Text =
    "Gr\xc3\xbc\xc3\x9f"
    "e";
constexpr const char kNotUtf8Text[] = "\xc3\x28 not utf-8";

std::vector<unsigned char> Compose(const ZrCommRequest& request);
std::string Hex(const unsigned char* data, size_t length);
inline std::string Hex(const std::vector<unsigned char>& bytes) {
  return Hex(bytes.data(), bytes.size());
}

// The request types that have a datagram layout.
std::vector<int32_t> ComposableTypes();

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TOOL_FILLED_REQUEST_H
