/*
 * Prints a finished list of devices, either as a table or as one JSON object per line.
 * PrintDevices first orders pointers to the devices by address and hands the same order to both
 * printers. The table folds a device's reaches into one row with repeated addresses and interfaces
 * dropped, while the JSON keeps every reach as a pair.
 */
#include "display/device_list.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/field_value.h"
#include "display/table.h"
#include "records/carried_members.h"
#include "records/record_json.h"
#include "roles.h"

namespace zrtool {

namespace {

void AddOnce(std::vector<std::string>& texts, const std::string& text) {
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ",") + text;
  return joined;
}

// The pointers lead into the caller's deque, which must stay unchanged while they are in use.
// Sorting reads the first reach of a device, so each needs at least one.
std::vector<const ZrDevice*> Sorted(const std::deque<ZrDevice>& devices) {
  std::vector<const ZrDevice*> sorted;
  for (const ZrDevice& device : devices) sorted.push_back(&device);
  std::sort(sorted.begin(), sorted.end(), [](const ZrDevice* a, const ZrDevice* b) {
    return ntohl(a->reaches.front().address.s_addr) < ntohl(b->reaches.front().address.s_addr);
  });
  return sorted;
}

void PrintJson(std::ostream& out, const std::vector<const ZrDevice*>& devices) {
  for (const ZrDevice* device : devices) {
    Json line = Json::object();
    line["addresses"] = Json::array();
    for (const ZrReach& reach : device->reaches) {
      // Not reduced like the table's cells, since dropping repeats would lose which interface goes
      // with which address.
      line["addresses"].push_back(
          Json{{"address", ZrAddressText(reach.address)}, {"interface", reach.interfaceName}});
    }
    line["record"] = RecordJson(device->record, MembersCarried(device->record));
    out << JsonText(line) << "\n";
  }
}

void PrintTable(std::ostream& out, const std::vector<const ZrDevice*>& devices) {
  const std::vector<const ZrFieldInfo*> columns = BodyRows(kInformationType);
  std::vector<std::string> headings{"address", "interface"};
  for (const ZrFieldInfo* row : columns) headings.push_back(row->member);
  Table table(headings);
  for (const ZrDevice* device : devices) {
    std::vector<std::string> addresses;
    std::vector<std::string> interfaces;
    for (const ZrReach& reach : device->reaches) {
      AddOnce(addresses, ZrAddressText(reach.address));
      AddOnce(interfaces, reach.interfaceName);
    }
    // The two joined cells come first and the members follow in the order of columns, matching the
    // headings built above.
    std::vector<std::string> cells{Joined(addresses), Joined(interfaces)};
    for (const ZrFieldInfo* row : columns) {
      cells.push_back(MemberCellText(*row, row->In(device->record)));
    }
    table.AddRow(cells);
  }
  table.Print(out);
}

}  // namespace

void PrintDevices(std::ostream& out, const std::deque<ZrDevice>& devices, bool json) {
  const std::vector<const ZrDevice*> sorted = Sorted(devices);
  if (json) {
    PrintJson(out, sorted);
  } else {
    PrintTable(out, sorted);
  }
}

}  // namespace zrtool
