// The discovery library's strict reader of a record's JSON, on any text.
// What it refuses it must refuse with a reason; what it takes, written back
// with every member, must read back to a record that writes the same text
// again: the writer's JSON is JSON to the reader, and nothing is lost or
// changed between the two.
#include <zrcomm/carried_members.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/record_json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quiet_log.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& text) {
  std::fprintf(stderr, "record json fuzzer: %s\n%s\n", what.c_str(), text.c_str());
  std::abort();
}

// Every member of both scopes once (the preset pieces share one member).
ZrCarriedMembers EveryMember() {
  ZrCarriedMembers every;
  for (auto* list : {&every.request, &every.channel}) {
    int count = 0;
    const ZrFieldInfo* rows =
        list == &every.request ? ZrRequestFields(&count) : ZrChannelFields(&count);
    for (int i = 0; i < count; ++i) {
      bool listed = rows[i].member == nullptr;
      for (const ZrFieldInfo* row : *list)
        listed = listed || row->memberBytes == rows[i].memberBytes;
      if (!listed) list->push_back(&rows[i]);
    }
  }
  return every;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ZrCarriedMembers every = EveryMember();
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZrCommRequest record;
  const ZrStatus read = ZrReadRecordJson(text, &record);
  if (!read.ok()) {
    if (read.reason.empty()) Fail("a refusal without a reason", text);
    return 0;
  }
  const std::string written = ZrRecordJson(record, every);
  ZrCommRequest again;
  const ZrStatus reread = ZrReadRecordJson(written, &again);
  if (!reread.ok()) Fail("the writer's text is refused: " + reread.reason, written);
  if (ZrRecordJson(again, every) != written) Fail("a record changes through its JSON", written);
  return 0;
}
