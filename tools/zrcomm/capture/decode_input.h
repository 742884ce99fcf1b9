// The datagrams that decode is given: hex digits as arguments, a binary
// file, a capture file, or standard input with one datagram in hex a line.
// Input is bounded, so that a mistaken pipe cannot make decode hold a whole
// disk in memory.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CAPTURE_DECODE_INPUT_H
#define ZRCOMM_TOOLS_ZRCOMM_CAPTURE_DECODE_INPUT_H

#include <cstddef>
#include <string>
#include <vector>

namespace zrtool {

// Enough for any datagram; more is refused before it is read.
constexpr size_t kMostDecodeInputBytes = 65536;

// Where the datagrams come from; at most one of hex, file and pcap is
// given, and none means standard input in hex.
struct DecodeSource {
  std::vector<std::string> hex;  // the arguments, joined with spaces
  std::string file;              // "-" for standard input, as bytes
  std::string pcap;
};

struct InputDatagram {
  std::string origin;  // "line 3", "packet 2, 198.18.0.1:19998 -> ..."; empty for the only one
  std::vector<unsigned char> bytes;
};

// Every datagram of the source, in order. Throws ToolError when there is
// none, the input is too long, not hex, or cannot be read (a capture also
// when the tool was built without capture support).
std::vector<InputDatagram> ReadDatagrams(const DecodeSource& source);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CAPTURE_DECODE_INPUT_H
