/*
 * Composes a request through ZrComposeDatagram and explains what the library refuses or leaves
 * out. After a kErrParam refusal it searches the request and its channels for texts longer than
 * one field holds. The preset functions share PresetTail, which finds the unpaired end of a text,
 * and act only when SendsPresets finds presets in the channel layout. ComposeRequest gives no
 * warning about dropped tails; a caller that wants one calls WarnDroppedPresetTails itself.
 */
#include "records/compose.h"

#include <zrcomm/carried_members.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/datagram.h>
#include <zrcomm/shown_text.h>
#include <zrcomm/udppacket.h>

#include <cstring>
#include <string>

#include "base/errors.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

// Appends to names instead of returning a list, so that LongTexts can run it over the request and
// then each channel and get one comma-separated text. The prefix tells which channel a member
// belongs to.
template <typename Record>
void NameLongTexts(const ZrFieldInfo* rows, int count, const Record& record,
                   const std::string& prefix, std::string& names) {
  for (int i = 0; i < count; ++i) {
    if (!ZrIsSingleText(rows[i].encoding)) continue;
    const unsigned char* member = rows[i].In(record);
    if (member == nullptr) continue;
    const size_t length = ZrTextLength(member, rows[i].memberSize);
    // A text of exactly kZrMaxFieldData bytes fits and is not named.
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

// What follows the last complete pair of items (the second comma of each
// pair closes it): the part of a preset text that composing leaves out.
std::string PresetTail(const char* presets, size_t capacity) {
  // strnlen, because a text that fills the whole array may have no closing zero.
  const size_t length = strnlen(presets, capacity);
  size_t pairEnd = 0;
  int commas = 0;
  for (size_t i = 0; i < length; ++i) {
    // The count rises only at a comma, and each even one moves the cut past itself. In "a,b,c,"
    // the comma at index 3 is the second, so pairEnd is 4 and the tail is "c,"; "a,b" has one
    // comma and is all tail.
    if (presets[i] == ',' && ++commas % 2 == 0) pairEnd = i + 1;
  }
  return std::string(presets + pairEnd, length - pairEnd);
}

bool SendsPresets(const ZrCommRequest& request) {
  for (const ZrFieldInfo* row : ZrMembersSent(request).channel) {
    if (row->encoding == ZrEncoding::kPresetPiece) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> DroppedPresetTails(const ZrCommRequest& request) {
  std::vector<std::string> messages;
  if (!SendsPresets(request)) return messages;
  // The pairs hold pointers, so the channels are read in place and not copied.
  for (const auto& [name, channels] : {std::make_pair("channels", &request.channels),
                                       std::make_pair("channels2", &request.channels2)}) {
    for (const auto& [key, channel] : *channels) {
      const std::string tail = PresetTail(channel.presets, sizeof channel.presets);
      if (tail.empty()) continue;
      // Shown by the one rule: a tail may hold anything, bytes that are not
      // UTF-8 included.
      messages.push_back(std::string(name) + "[" + std::to_string(key) + "].presets: \"" +
                         ZrShownText(tail) + "\"" +
                         " is not sent: presets travel in pairs of comma-closed items, and "
                         "this last one has no pair");
    }
  }
  return messages;
}

ZrCommRequest WithPresetsAsSent(const ZrCommRequest& request) {
  ZrCommRequest sent = request;
  // A type that sends no presets gets its copy back with the texts untouched.
  if (!SendsPresets(request)) return sent;
  for (auto* channels : {&sent.channels, &sent.channels2}) {
    for (auto& [key, channel] : *channels) {
      const size_t length = strnlen(channel.presets, sizeof channel.presets);
      const size_t tail = PresetTail(channel.presets, sizeof channel.presets).size();
      // Clears from the cut to the end of the array, not just the tail, so no old bytes stay
      // behind the text. With "a,b,c," the length is 6 and the tail 2: zeros start at index 4 and
      // "a,b," remains.
      std::memset(channel.presets + (length - tail), 0, sizeof channel.presets - (length - tail));
    }
  }
  return sent;
}

void WarnDroppedPresetTails(std::ostream& out, const std::string& command,
                            const ZrCommRequest& request) {
  for (const std::string& message : DroppedPresetTails(request)) {
    out << command << ": warning: " << message << "\n";
  }
}

std::vector<unsigned char> ComposeRequest(const ZrCommRequest& request) {
  std::vector<unsigned char> datagram;
  const ZrStatus composed = ZrComposeDatagram(request, &datagram);
  if (composed) return datagram;
  std::string message = "the library refused to compose the request: " + composed.reason;
  // Only this code leads to the search; when no text is too long, the message keeps the library's
  // reason alone.
  if (composed.detail == kErrParam) {
    const std::string longTexts = LongTexts(request);
    if (!longTexts.empty()) message += " (" + longTexts + ")";
  }
  throw ToolError(message);
}

}  // namespace zrtool
