// What the tool's fuzz targets share: decoding and composing as the tool
// does, reading JSON as encode reads it, and the check that a text the
// tool shows holds nothing a terminal would act on.
#ifndef ZRCOMM_FUZZ_TOOL_SUPPORT_H
#define ZRCOMM_FUZZ_TOOL_SUPPORT_H

#include <zrcomm/carried_members.h>
#include <zrcomm/datagram.h>
#include <zrcomm/records.h>
#include <zrcomm/shown_text.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "records/compose.h"
#include "records/record_json.h"

namespace zrfuzz {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "tool fuzzer: %s\n", what.c_str());
  std::abort();
}

inline bool Decode(const std::vector<unsigned char>& datagram, ZrCommRequest* record) {
  static ZrDecoder decoder;
  *record = ZrCommRequest();
  return static_cast<bool>(decoder.Decode(datagram.data(), datagram.size(), record));
}

// The datagram that encode makes of the record, or false when the tool
// refuses it.
inline bool Compose(const ZrCommRequest& record, std::vector<unsigned char>* datagram) {
  try {
    *datagram = zrtool::ComposeRequest(record);
    return true;
  } catch (const zrtool::ToolError&) {
    return false;
  }
}

// decode --json's text of a decoded record.
inline std::string JsonOf(const ZrCommRequest& record) {
  return zrtool::JsonText(zrtool::RecordJson(record, ZrMembersCarried(record)), 2);
}

// The record that encode --json reads from the text, or false when it
// refuses the text (not JSON, or not a request).
inline bool RecordOf(const std::string& text, ZrCommRequest* record) {
  *record = ZrCommRequest();
  bool channelCountGiven = false;
  try {
    zrtool::StoreRecordJson(text, *record, &channelCountGiven);
    if (!channelCountGiven) record->channelCount = zrtool::ChannelCountFor(*record);
  } catch (const zrtool::ToolError&) {
    return false;
  }
  return true;
}

// Fails unless the text is well-formed UTF-8 without a code point of the
// escaping rule's table (ZrIsEscapedCodePoint), newlines aside.
inline void RequireShowable(const std::string& text, const char* where) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = data[i];
    if (lead == '\n') {
      ++i;
      continue;
    }
    size_t n = lead < 0x80                    ? 1
               : lead >= 0xC2 && lead <= 0xDF ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || i + n > text.size() || !ZrIsPrintableUtf8(data + i, n)) {
      Fail(std::string(where) + " shows a control, a malformed byte or a character that is " +
           "escaped at " + std::to_string(i) + ": " + text);
    }
    i += n;
  }
}

}  // namespace zrfuzz

#endif  // ZRCOMM_FUZZ_TOOL_SUPPORT_H
