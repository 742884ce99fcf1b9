// A plan of changes for many devices, as a CSV file with a heading: one
// row per device, found by its identity or its current address (the
// "device" column), and the new values of its settings in columns named by
// their roles (address, netmask, gateway, gateway2, name); an empty cell
// leaves that member as it is. Every cell is read and checked before
// anything is sent, and every fault is reported with its row and column.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_PLAN_CSV_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_PLAN_CSV_H

#include <netinet/in.h>
#include <zrcomm/records.h>

#include <istream>
#include <string>
#include <vector>

namespace zrtool {

struct PlanRow {
  int line = 0;                         // in the file, the heading being line 1
  std::string device;                   // the cell as written
  std::vector<unsigned char> identity;  // when the device is named by identity
  in_addr address{};                    // when by its current address
  bool byAddress = false;
  ZrCommRequest changes;          // the values given, in their members
  std::vector<unsigned> changed;  // the field ids given, in the columns' order
};

struct PlanFault {
  int line = 0;        // 0 for the file as a whole
  std::string column;  // empty for the row as a whole
  std::string value;
  std::string problem;
};

struct Plan {
  std::vector<std::string> columns;
  std::vector<PlanRow> rows;
  std::vector<PlanFault> faults;  // none: the plan can be looked up
};

// The plan's columns besides "device", and the fields they set.
struct PlanColumn {
  const char* name;
  unsigned fieldId;
};
const std::vector<PlanColumn>& PlanColumns();

// Reads the whole plan: the heading (a "device" column, and at least one
// other), then each row. Faults: an unknown or repeated column, a row with
// more cells than the heading, a device cell that is neither an identity
// nor an IPv4 address, a value that does not suit its member, a row that
// changes nothing, two rows that name one device or give one address.
Plan ReadPlan(std::istream& in);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_PLAN_CSV_H
