/*
 * Builds named sample requests from fixed values and pairs each with the datagram that UDPPacket
 * composes from it. A public builder fills a local ZrCommRequest, first through FillHeader and
 * then with its own body fields, and hands it to Composed, which stores record and bytes together
 * in a Sample. Filling has to be finished before Composed, because the datagram is a copy taken at
 * that moment. CodecSamples gathers a fixed set of these.
 */
#include "sample_requests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace zrbench {
namespace {

bool IsText(const ZrFieldInfo& row) {
  return row.encoding == ZrEncoding::kText || row.encoding == ZrEncoding::kTextCleared;
}

// Fills every request-level text to its capacity (no terminator) with
// printable bytes that differ from member to member.
void FillEveryText(ZrCommRequest& request) {
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  for (int i = 0; i < count; ++i) {
    if (!IsText(rows[i])) continue;
    unsigned char* text = rows[i].In(request);
    // i counts every row, skipped ones too, so the starting letter follows the table position: row
    // 2 starts at 'C' and its byte 24 wraps round to 'A'.
    for (int b = 0; b < rows[i].memberSize; ++b)
      text[b] = static_cast<unsigned char>('A' + (i + b) % 26);
  }
}

void FillHeader(ZrCommRequest& request, int32_t type) {
  request.type = type;
  const unsigned char mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
  std::memcpy(request.field04, mac, sizeof mac);
  std::memcpy(request.field03, mac, sizeof mac);
  std::snprintf(request.srcAddr, sizeof request.srcAddr, "127.0.0.1");
  std::snprintf(request.dstAddr, sizeof request.dstAddr, "127.0.0.1");
  std::snprintf(request.field05, sizeof request.field05, "bench-host");
  request.field50 = 1;
  request.field61 = 2;
}

void NameChannel(ZrChConf& channel, int key, bool withPresets) {
  channel.field23 = key;
  channel.field25 = key;
  std::snprintf(channel.field24, sizeof channel.field24, "Channel %02d", key);
  std::snprintf(channel.field26, sizeof channel.field26, "Camera %02d", key);
  if (withPresets) {
    std::snprintf(channel.presets, sizeof channel.presets,
                  "1,Home,2,Gate,3,Door,4,Yard,5,Garage,6,Street,7,Garden,8,Roof,");
    std::snprintf(channel.field43, sizeof channel.field43, "stream-%02d", key);
  }
}

Sample Composed(std::string name, const ZrCommRequest& request) {
  UDPPacket packet;
  // A sample without a datagram would be useless to a benchmark, so a failed compose ends the
  // program.
  if (packet.UDPPacketCompose(request) != kOk) {
    std::fprintf(stderr, "sample %s does not compose\n", name.c_str());
    std::abort();
  }
  // The name is moved only here because the failure message above still needs it.
  Sample sample{std::move(name), request, {}};
  sample.datagram.assign(packet.Data(), packet.Data() + packet.Length());
  return sample;
}

}  // namespace

Sample InfoRequest() {
  ZrCommRequest request;
  FillHeader(request, 6);
  return Composed("info_request", request);
}

Sample InfoReply() {
  ZrCommRequest request;
  FillHeader(request, 6);
  FillEveryText(request);
  // Set after FillEveryText so that these bytes stand whatever the field table says about field35.
  std::memset(request.field35, 0x5A, sizeof request.field35);
  request.field15 = 15;
  request.field30 = 30;
  request.field36 = 36;
  request.field64 = 64;
  return Composed("info_reply", request);
}

Sample ConfigRequest(int channels) {
  ZrCommRequest request;
  FillHeader(request, 3);
  std::snprintf(request.field18, sizeof request.field18, "site configuration");
  // The caller keeps channels within the size of request.channels.
  for (int key = 0; key < channels; ++key) NameChannel(request.channels[key], key, false);
  request.channelCount = channels;
  return Composed("config_" + std::to_string(channels), request);
}

Sample ExtendedConfig(int channelsPerMap) {
  ZrCommRequest request;
  FillHeader(request, 12);
  std::snprintf(request.field18, sizeof request.field18, "site configuration");
  std::snprintf(request.field41, sizeof request.field41, "rtsp://127.0.0.1/stream");
  for (int key = 0; key < channelsPerMap; ++key) {
    NameChannel(request.channels[key], key, true);
    // Keys run on from the first map: with 16 per map, channels holds 0 to 15 and channels2 holds
    // 16 to 31.
    NameChannel(request.channels2[key], key + channelsPerMap, true);
  }
  // The count is per map, not the total: 16 here for 32 channels.
  request.channelCount = channelsPerMap;
  return Composed("ext_config_" + std::to_string(channelsPerMap) + "x2", request);
}

std::vector<Sample> CodecSamples() {
  return {InfoRequest(),     InfoReply(),       ConfigRequest(1),
          ConfigRequest(16), ConfigRequest(64), ExtendedConfig(16)};
}

}  // namespace zrbench
