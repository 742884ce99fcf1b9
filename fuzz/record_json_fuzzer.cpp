// The discovery library's strict reader of a record's JSON, on any text.
// What it refuses it must refuse with a reason; what it takes, written back
// with every member, must read back to a record that writes the same text
// again: the writer's JSON is JSON to the reader, and nothing is lost or
// changed between the two. Each member the writer writes must be the JSON
// of its value (ZrMemberValueOf), which the writer makes without it.
#include <zrcomm/carried_members.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/json_writer.h>
#include <zrcomm/member_values.h>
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

// The JSON of the member's value, as the value says it.
std::string ValueJson(const ZrMemberValue& value) {
  std::string out;
  switch (value.kind) {
    case ZrMemberValue::Kind::kNumber:
      ZrAppendJsonNumber(&out, value.number);
      break;
    case ZrMemberValue::Kind::kString:
      ZrAppendJsonString(&out, value.text);
      break;
    case ZrMemberValue::Kind::kHex:
      out = "{\"hex\":";
      ZrAppendJsonString(&out, value.text);
      out += "}";
      break;
    default:
      out = "null";
  }
  return out;
}

template <typename Record>
void RequireMembersAsTheirValues(const Record& record, const std::vector<const ZrFieldInfo*>& rows,
                                 const std::string& text) {
  for (const ZrFieldInfo* row : rows) {
    for (ZrRawForm raw : {ZrRawForm::kReadable, ZrRawForm::kHex}) {
      std::string written;
      ZrAppendMemberJson(&written, *row, row->In(record), raw);
      const ZrMemberForm form = raw == ZrRawForm::kHex ? ZrMemberForm::kHex : ZrReadableForm(*row);
      if (written != ValueJson(ZrMemberValueOf(*row, row->In(record), form))) {
        Fail(std::string(row->member) + " is written as " + written + ", not as its value", text);
      }
    }
  }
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
  RequireMembersAsTheirValues(record, every.request, text);
  for (const auto* channels : {&record.channels, &record.channels2}) {
    for (const auto& entry : *channels)
      RequireMembersAsTheirValues(entry.second, every.channel, text);
  }
  const std::string written = ZrRecordJson(record, every);
  ZrCommRequest again;
  const ZrStatus reread = ZrReadRecordJson(written, &again);
  if (!reread.ok()) Fail("the writer's text is refused: " + reread.reason, written);
  if (ZrRecordJson(again, every) != written) Fail("a record changes through its JSON", written);
  return 0;
}
