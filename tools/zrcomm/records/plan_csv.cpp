#include "records/plan_csv.h"

#include <arpa/inet.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/roles.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include <zrcomm/shown_text.h>

namespace zrtool {

namespace {

constexpr const char* kDeviceColumn = "device";
constexpr size_t kIdentityBytes = 6;

bool IsColumnName(const std::string& name);

// One CSV line's cells (RFC 4180: quotes around a cell, "" for a quote in
// it). False when a quote is not closed on the line.
bool SplitCells(const std::string& line, std::vector<std::string>* cells) {
  cells->clear();
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"' && cell.empty()) {
      quoted = true;
    } else if (c == ',') {
      cells->push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells->push_back(cell);
  return !quoted;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ParseIdentity(const std::string& text, std::vector<unsigned char>* identity) {
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == '-') continue;
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
    digits += c;
  }
  // Each byte written with both digits: 02:5a:c6:12:01:0 is no identity.
  if (text.find_first_of(":-") != std::string::npos) {
    for (size_t start = 0; start <= text.size();) {
      const size_t end = std::min(text.find_first_of(":-", start), text.size());
      if (end - start != 2) return false;
      start = end + 1;
    }
  }
  if (digits.size() != 2 * kIdentityBytes) return false;
  identity->clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    identity->push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

bool ParseAddress(const std::string& text, in_addr* address) {
  // inet_pton takes exactly four decimal parts, with no leading zeros.
  return inet_pton(AF_INET, text.c_str(), address) == 1;
}

// The fault in storing `text` into the member of `fieldId`, or empty.
std::string Store(unsigned fieldId, const std::string& text, ZrCommRequest* changes) {
  const ZrFieldInfo* row = ZrFindField(fieldId);
  unsigned char* member = row->In(*changes);
  if (row->encoding == ZrEncoding::kRaw && row->memberSize == sizeof(in_addr)) {
    in_addr address{};
    if (!ParseAddress(text, &address)) return "is not an IPv4 address such as 198.18.1.5";
    std::memcpy(member, &address, sizeof address);
    return "";
  }
  const size_t most = row->memberSize - 1u;
  if (text.size() > most) {
    return "is " + std::to_string(text.size()) + " bytes long; the member holds " +
           std::to_string(most);
  }
  if (!ZrIsPrintableUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {
    return "holds a character that is not printable";
  }
  std::memset(member, 0, row->memberSize);
  std::memcpy(member, text.data(), text.size());
  return "";
}

bool IsColumnName(const std::string& name) {
  return name == kDeviceColumn ||
         std::any_of(PlanColumns().begin(), PlanColumns().end(),
                     [&name](const PlanColumn& column) { return name == column.name; });
}

}  // namespace

const std::vector<PlanColumn>& PlanColumns() {
  static const std::vector<PlanColumn> columns{{"address", kZrAddressFieldId},
                                               {"netmask", kZrNetmaskFieldId},
                                               {"gateway", kZrGatewayFieldId},
                                               {"gateway2", kZrGateway2FieldId},
                                               {"name", kZrNameFieldId}};
  return columns;
}

Plan ReadPlan(std::istream& in) {
  Plan plan;
  std::string line;
  int number = 0;
  std::vector<std::string> cells;
  // The heading: the first line that is not empty.
  while (plan.columns.empty() && std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trimmed(line).empty()) continue;
    SplitCells(line, &cells);
    for (std::string& cell : cells) {
      cell = Trimmed(cell);
      if (!IsColumnName(cell)) {
        plan.faults.push_back({number, cell, "",
                               "is no column of a plan (device, address, netmask, gateway, "
                               "gateway2, name)"});
      } else if (std::count(plan.columns.begin(), plan.columns.end(), cell) > 0) {
        plan.faults.push_back({number, cell, "", "is a column twice"});
      }
      plan.columns.push_back(cell);
    }
  }
  if (plan.columns.empty()) {
    plan.faults.push_back({0, "", "", "the plan is empty: it needs a heading and a row"});
    return plan;
  }
  if (std::count(plan.columns.begin(), plan.columns.end(), kDeviceColumn) == 0) {
    plan.faults.push_back({number, kDeviceColumn, "", "is missing: each row names its device"});
    return plan;
  }
  if (plan.columns.size() < 2) {
    plan.faults.push_back({number, "", "", "the heading names nothing to change"});
    return plan;
  }
  // The rows are read whatever the heading's faults, so that every fault
  // of the plan is in one list; a column that is none, or one twice, is
  // passed over.
  std::vector<bool> readable;
  for (size_t c = 0; c < plan.columns.size(); ++c) {
    const auto first = std::find(plan.columns.begin(), plan.columns.end(), plan.columns[c]);
    readable.push_back(IsColumnName(plan.columns[c]) &&
                       static_cast<size_t>(first - plan.columns.begin()) == c);
  }

  std::map<std::string, int> devices;  // the device as written, normalised -> line
  std::map<uint32_t, int> addresses;   // the address given -> line
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trimmed(line).empty() || Trimmed(line)[0] == '#') continue;
    if (!SplitCells(line, &cells)) {
      plan.faults.push_back({number, "", "", "a quote is not closed"});
      continue;
    }
    if (cells.size() > plan.columns.size()) {
      plan.faults.push_back({number, "", "",
                             "has " + std::to_string(cells.size()) + " cells; the heading " +
                                 std::to_string(plan.columns.size())});
      continue;
    }
    PlanRow row;
    row.line = number;
    row.changes.type = kZrNetworkSettingType;
    const size_t before = plan.faults.size();
    for (size_t c = 0; c < cells.size(); ++c) {
      if (!readable[c]) continue;
      const std::string& column = plan.columns[c];
      const std::string value = column == "name" ? cells[c] : Trimmed(cells[c]);
      if (column == kDeviceColumn) {
        row.device = value;
        std::string key;
        if (ParseAddress(value, &row.address)) {
          row.byAddress = true;
          key = value;
        } else if (ParseIdentity(value, &row.identity)) {
          key = std::string(row.identity.begin(), row.identity.end());
        } else {
          plan.faults.push_back({number, column, value,
                                 value.empty() ? "is empty: name the device by its identity "
                                                 "(02:5a:c6:12:01:05) or its current address"
                                               : "is neither an identity such as "
                                                 "02:5a:c6:12:01:05 nor an IPv4 address"});
          continue;
        }
        const auto [first, fresh] = devices.emplace(key, number);
        if (!fresh) {
          plan.faults.push_back(
              {number, column, value,
               "names the device of row " + std::to_string(first->second) + " again"});
        }
        continue;
      }
      if (value.empty()) continue;
      const auto found =
          std::find_if(PlanColumns().begin(), PlanColumns().end(),
                       [&column](const PlanColumn& known) { return column == known.name; });
      const std::string problem = Store(found->fieldId, value, &row.changes);
      if (!problem.empty()) {
        plan.faults.push_back({number, column, value, problem});
        continue;
      }
      row.changed.push_back(found->fieldId);
      if (found->fieldId == kZrAddressFieldId) {
        uint32_t given = 0;
        std::memcpy(&given, row.changes.field07, sizeof given);
        const auto [first, fresh] = addresses.emplace(given, number);
        if (!fresh) {
          plan.faults.push_back(
              {number, column, value,
               "is given to the device of row " + std::to_string(first->second) + " too"});
        }
      }
    }
    if (plan.faults.size() == before && row.device.empty()) {
      plan.faults.push_back({number, kDeviceColumn, "", "is empty: each row names its device"});
    } else if (plan.faults.size() == before && row.changed.empty()) {
      plan.faults.push_back({number, "", "", "changes nothing"});
    }
    if (plan.faults.size() == before) plan.rows.push_back(std::move(row));
  }
  if (plan.faults.empty() && plan.rows.empty()) {
    plan.faults.push_back({number, "", "", "the plan has a heading but no row"});
  }
  return plan;
}

}  // namespace zrtool
