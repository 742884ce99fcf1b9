// Datagrams for the dissector's tests and for the sample captures: composed
// by libzrcomm from records filled through the field catalogue, and
// mutations of them that the decoder refuses or reads in unusual ways.
#ifndef ZRCOMM_TESTS_WIRESHARK_SAMPLE_DATAGRAMS_H
#define ZRCOMM_TESTS_WIRESHARK_SAMPLE_DATAGRAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "zrcomm/records.h"

namespace zrws {

using Bytes = std::vector<unsigned char>;

struct Sample {
  std::string name;
  Bytes bytes;
  uint32_t srcIp;
  uint16_t srcPort;
  uint32_t dstIp;
  uint16_t dstPort;
};

// Host and device addresses of the samples (198.18.0.0/15, for tests).
constexpr uint32_t kHostIp = 0xC6120001;    // 198.18.0.1
constexpr uint32_t kDeviceIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kBroadcastIp = 0xFFFFFFFF;

// A record of the given type whose every request-level member holds a value
// of its own, derived from its field id, and whose first channelCount keys
// of channels and channels2 hold channels filled the same way.
ZrCommRequest FilledRequest(int32_t type, int channels, int channels2);

// The datagram that the library composes for a record; empty when it
// refuses to.
Bytes Composed(const ZrCommRequest& request);

// Appends the checksum field over everything after the magic.
void AppendChecksum(Bytes& datagram);

// One composed datagram for every request type that has a layout, and a
// hand-framed one (magic, type field, checksum) for each that has none.
std::vector<Sample> RequestTypeSamples();
// The datagrams of RequestTypeSamples without their checksum field, so that
// the decoder judges them by their presence bits: each whole, and once more
// without each field that sets a presence bit.
std::vector<Sample> PresenceSamples();
// Configuration requests with channel blocks in both maps and presets.
std::vector<Sample> ChannelSamples();
// Bad checksum, broken length rules, cut fields, wrong magic and the other
// datagrams that the decoder refuses or reads in an unusual way.
std::vector<Sample> MalformedSamples();
// Every catalogued field once, at its longest accepted length.
Sample EveryFieldSample();
// A discovery exchange: the host's broadcast and one device's reply.
std::vector<Sample> DiscoverySamples();
// Truncations and byte mutations of composed datagrams, all still starting
// with the magic, so that the heuristic hands every one to the dissector.
std::vector<Sample> MutatedSamples();

// Writes the samples, in order, into a capture file.
bool WriteCapture(const std::string& path, const std::vector<Sample>& samples, std::string* error);

}  // namespace zrws

#endif  // ZRCOMM_TESTS_WIRESHARK_SAMPLE_DATAGRAMS_H
