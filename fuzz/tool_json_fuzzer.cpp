// The tool's JSON reader and writer and its text display, on any input. An
// input that starts with '{' is read as encode --json reads it, composed,
// and must then decode; any other input is a datagram, shown as decode's
// table shows it and decoded. Either way the record goes once through JSON
// and back to a datagram; from there datagram -> JSON -> datagram must give
// the same bytes and the same JSON, but for preset texts' tails, which are
// never sent (see WithPresetsAsSent). Neither the table nor any JSON may
// hold a byte that a terminal acts on.
#include <zrcomm/catalogue.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "display/field_value.h"
#include "display/field_walk.h"
#include "display/table.h"
#include "quiet_log.h"
#include "tool_support.h"

namespace {

using zrfuzz::Fail;

// decode's table of the datagram's fields, and the cells of every member
// that the record carried, as discover and listen show them.
void ShowDatagram(const std::vector<unsigned char>& datagram) {
  const zrtool::DatagramWalk walk = zrtool::WalkDatagram(datagram.data(), datagram.size());
  zrtool::Table table({"offset", "id", "length", "member", "value"});
  for (const zrtool::WalkedField& field : walk.fields) {
    table.AddRow({std::to_string(field.offset), std::to_string(field.id),
                  std::to_string(field.length), zrtool::MemberPath(field),
                  zrtool::FieldValueText(field)});
  }
  std::ostringstream shown;
  table.Print(shown);
  zrfuzz::RequireShowable(shown.str(), "the field table");
}

void ShowMembers(const ZrCommRequest& record) {
  const ZrCarriedMembers carried = ZrMembersCarried(record);
  zrtool::Table table({"member", "value"});
  for (const ZrFieldInfo* row : carried.request) {
    table.AddRow({row->member, zrtool::MemberCellText(*row, row->In(record))});
  }
  for (const auto* channels : {&record.channels, &record.channels2}) {
    for (const auto& [key, channel] : *channels) {
      for (const ZrFieldInfo* row : carried.channel) {
        table.AddRow({std::to_string(key) + "." + row->member,
                      zrtool::MemberCellText(*row, row->In(channel))});
      }
    }
  }
  std::ostringstream shown;
  table.Print(shown);
  zrfuzz::RequireShowable(shown.str(), "the member table");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZrCommRequest first;
  if (size > 0 && data[0] == '{') {
    std::vector<unsigned char> composed;
    if (!zrfuzz::RecordOf(std::string(reinterpret_cast<const char*>(data), size), &first) ||
        !zrfuzz::Compose(first, &composed)) {
      return 0;
    }
    if (!zrfuzz::Decode(composed, &first)) Fail("the library refuses a datagram that encode made");
  } else {
    const std::vector<unsigned char> datagram(data, data + size);
    ShowDatagram(datagram);
    if (!zrfuzz::Decode(datagram, &first)) return 0;
  }
  ShowMembers(first);

  // Once through JSON: what decode --json writes, encode must read.
  const std::string json = zrfuzz::JsonOf(first);
  zrfuzz::RequireShowable(json, "decode --json");
  ZrCommRequest read;
  if (!zrfuzz::RecordOf(json, &read)) Fail("encode refuses what decode --json wrote: " + json);
  std::vector<unsigned char> datagram;
  // A datagram that another program made may carry what the tool cannot
  // compose (a channel beyond the channel count, a type without a layout).
  if (!zrfuzz::Compose(read, &datagram)) return 0;

  // From here on the round trip is exact, but for the one documented
  // exception: a preset text's tail after its last whole pair is not sent
  // (encode warns of it), and a text that is all tail goes out as four empty
  // preset fields, which decode as an empty text that sends none. What must
  // come back is what the record with its presets cut to whole pairs makes.
  std::vector<unsigned char> expected;
  if (!zrfuzz::Compose(zrtool::WithPresetsAsSent(read), &expected)) {
    Fail("encode refuses a record with its preset tails cut");
  }
  const bool exact = expected == datagram;
  ZrCommRequest decoded;
  if (!zrfuzz::Decode(datagram, &decoded)) Fail("the library refuses a datagram that encode made");
  const std::string again = zrfuzz::JsonOf(decoded);
  ZrCommRequest reread;
  if (!zrfuzz::RecordOf(again, &reread)) Fail("encode refuses what decode --json wrote: " + again);
  std::vector<unsigned char> recomposed;
  if (!zrfuzz::Compose(reread, &recomposed)) Fail("encode refuses a record it composed before");
  if (recomposed != expected) Fail("datagram -> JSON -> datagram changed the bytes: " + again);
  ZrCommRequest last;
  if (!zrfuzz::Decode(recomposed, &last)) Fail("the library refuses a datagram that encode made");
  const std::string lastJson = zrfuzz::JsonOf(last);
  if (exact && lastJson != again) Fail("datagram -> JSON -> datagram changed the JSON: " + again);
  // Past the exception, once more is exact in every case.
  ZrCommRequest settled;
  std::vector<unsigned char> once;
  if (!zrfuzz::RecordOf(lastJson, &settled) || !zrfuzz::Compose(settled, &once) ||
      once != recomposed) {
    Fail("datagram -> JSON -> datagram did not settle: " + lastJson);
  }
  return 0;
}
