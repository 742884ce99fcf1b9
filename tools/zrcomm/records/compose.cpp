#include "records/compose.h"

#include <zrcomm/catalogue.h>
#include <zrcomm/datagram.h>
#include <zrcomm/udppacket.h>

#include <string>

#include "cli/cli.h"
#include "display/text.h"

namespace zrtool {

namespace {

bool IsTextEncoding(ZrEncoding encoding) {
  return encoding == ZrEncoding::kText || encoding == ZrEncoding::kTextCleared;
}

template <typename Record>
void NameLongTexts(const ZrFieldInfo* rows, int count, const Record& record,
                   const std::string& prefix, std::string& names) {
  for (int i = 0; i < count; ++i) {
    if (!IsTextEncoding(rows[i].encoding)) continue;
    const unsigned char* member = rows[i].In(record);
    if (member == nullptr) continue;
    const size_t length = TextLength(member, rows[i].memberSize);
    if (length > static_cast<size_t>(kZrMaxFieldData)) {
      names += (names.empty() ? "" : ", ") + prefix + rows[i].member + " holds " +
               std::to_string(length);
    }
  }
}

// The texts that one field cannot carry, for a refusal with kErrParam.
std::string LongTexts(const ZrCommRequest& request) {
  std::string names;
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  NameLongTexts(rows, count, request, "", names);
  rows = ZrChannelFields(&count);
  for (const auto& [key, channel] : request.channels) {
    NameLongTexts(rows, count, channel, "channels[" + std::to_string(key) + "].", names);
  }
  for (const auto& [key, channel] : request.channels2) {
    NameLongTexts(rows, count, channel, "channels2[" + std::to_string(key) + "].", names);
  }
  return names;
}

}  // namespace

std::vector<unsigned char> ComposeRequest(const ZrCommRequest& request) {
  std::vector<unsigned char> datagram;
  const ZrStatus composed = ZrComposeDatagram(request, &datagram);
  if (composed) return datagram;
  std::string message = "the library refused to compose the request: " + composed.reason;
  if (composed.detail == kErrParam) {
    const std::string longTexts = LongTexts(request);
    if (!longTexts.empty()) message += " (" + longTexts + ")";
  }
  throw ToolError(message);
}

}  // namespace zrtool
