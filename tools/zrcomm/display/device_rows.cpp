#include "display/device_rows.h"

#include <zrcomm/interfaces.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "cli/cli.h"
#include "display/field_value.h"
#include "display/text.h"
#include "records/carried_members.h"
#include "records/record_json.h"
#include "roles.h"

namespace zrtool {

namespace {

constexpr const char* kAddressHeading = "address";
constexpr const char* kInterfaceHeading = "interface";
constexpr size_t kColumnGap = 2;

// The widest a value of the form can be, so that a streamed table stays
// aligned although later rows are not known yet.
size_t FormWidth(MemberForm form) {
  switch (form) {
    case MemberForm::kIPv4:
      return 15;  // 255.255.255.255
    case MemberForm::kIdentity:
      return 17;  // 02:5a:c6:12:01:05
    default:
      return 0;
  }
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ",") + text;
  return joined;
}

void AddOnce(std::vector<std::string>& texts, const std::string& text) {
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

}  // namespace

MemberForm ShownForm(const Profile& profile, const ZrFieldInfo& row) {
  if (ShowsRawHex()) return MemberForm::kHex;
  const ProfileEntry* entry = profile.Of(row);
  if (entry != nullptr && entry->form != MemberForm::kAsEncoded) return entry->form;
  return ReadableForm(row);
}

std::vector<DeviceColumn> ChooseColumns(const Profile& profile, const std::string& names,
                                        bool wide) {
  std::vector<DeviceColumn> columns;
  if (!names.empty()) {
    std::istringstream list(names);
    for (std::string name; std::getline(list, name, ',');) {
      if (name == kAddressHeading || name == kInterfaceHeading) {
        columns.push_back(DeviceColumn{name, nullptr, name == kInterfaceHeading});
        continue;
      }
      const ZrFieldInfo* row = nullptr;
      if (const ProfileEntry* entry = profile.Named(name); entry != nullptr) {
        row = entry->row;
      } else {
        row = RequestRowOf(name);
      }
      if (row == nullptr || !InBody(kInformationType, *row)) {
        throw UsageError("--columns: " + (name.empty() ? std::string("an empty name") : name) +
                         " is neither address, interface, a label of " + profile.source +
                         " nor a member of the information body");
      }
      columns.push_back(DeviceColumn{profile.LabelOf(*row), row, false});
    }
    return columns;
  }
  columns.push_back(DeviceColumn{kAddressHeading, nullptr, false});
  columns.push_back(DeviceColumn{kInterfaceHeading, nullptr, true});
  if (wide) {
    for (const ZrFieldInfo* row : BodyRows(kInformationType)) {
      columns.push_back(DeviceColumn{profile.LabelOf(*row), row, false});
    }
    return columns;
  }
  for (const ProfileEntry& entry : profile.entries) {
    if (entry.column && InBody(kInformationType, *entry.row)) {
      columns.push_back(DeviceColumn{entry.label, entry.row, false});
    }
  }
  return columns;
}

bool ConfiguredAddressDiffers(const ZrDevice& device) {
  const ZrFieldInfo* row = RequestRowOf(kConfiguredAddressMember);
  if (row == nullptr || device.reaches.empty()) return false;
  const unsigned char* configured = row->In(device.record);
  static const unsigned char kUnset[4] = {};
  if (std::memcmp(configured, kUnset, sizeof kUnset) == 0) return false;
  return std::memcmp(configured, &device.reaches.front().address, sizeof kUnset) != 0;
}

DeviceRows::DeviceRows(std::ostream& out, const Profile& profile, std::vector<DeviceColumn> columns,
                       RowFormat format, bool header)
    : out_(out), profile_(profile), columns_(std::move(columns)), format_(format), header_(header) {
  for (const DeviceColumn& column : columns_) {
    size_t width = DisplayWidth(column.heading);
    if (column.row == nullptr && !column.isInterface) {
      width = std::max(width, FormWidth(MemberForm::kIPv4) + 1);  // and the marker
    } else if (column.row != nullptr) {
      width = std::max(width, FormWidth(ShownForm(profile_, *column.row)));
    }
    widths_.push_back(width);
  }
}

std::vector<std::string> DeviceCells(const Profile& profile,
                                     const std::vector<DeviceColumn>& columns,
                                     const ZrDevice& device) {
  std::vector<std::string> addresses;
  std::vector<std::string> interfaces;
  for (const ZrReach& reach : device.reaches) {
    AddOnce(addresses, ZrAddressText(reach.address));
    AddOnce(interfaces, reach.interfaceName);
  }
  std::vector<std::string> cells;
  for (const DeviceColumn& column : columns) {
    if (column.isInterface) {
      cells.push_back(Joined(interfaces));
    } else if (column.row == nullptr) {
      cells.push_back(Joined(addresses) + (ConfiguredAddressDiffers(device) ? kDiffersMarker : ""));
    } else {
      cells.push_back(MemberCellText(*column.row, column.row->In(device.record),
                                     ShownForm(profile, *column.row)));
    }
  }
  return cells;
}

void DeviceRows::PrintLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t c = 0; c < cells.size(); ++c) {
    if (format_ == RowFormat::kTabs) {
      line += (c == 0 ? "" : "\t") + cells[c];
      continue;
    }
    widths_[c] = std::max(widths_[c], DisplayWidth(cells[c]));
    line += cells[c];
    if (c + 1 < cells.size())
      line += std::string(widths_[c] - DisplayWidth(cells[c]) + kColumnGap, ' ');
  }
  // Each row as soon as it is known, also into a pipe.
  out_ << line << std::endl;
}

void DeviceRows::Add(const ZrDevice& device) {
  if (format_ == RowFormat::kJson) {
    Json line = Json::object();
    line["addresses"] = Json::array();
    for (const ZrReach& reach : device.reaches) {
      line["addresses"].push_back(
          Json{{"address", ZrAddressText(reach.address)}, {"interface", reach.interfaceName}});
    }
    if (ConfiguredAddressDiffers(device)) line["configuredAddressDiffers"] = true;
    line["record"] = RecordJson(device.record, MembersCarried(device.record));
    out_ << JsonText(line) << std::endl;
    return;
  }
  const std::vector<std::string> cells = DeviceCells(profile_, columns_, device);
  if (!started_ && header_) {
    // The heading fits the first row too, whose texts no form bounds.
    for (size_t c = 0; c < cells.size(); ++c) {
      widths_[c] = std::max(widths_[c], DisplayWidth(cells[c]));
    }
    std::vector<std::string> headings;
    for (const DeviceColumn& column : columns_) headings.push_back(column.heading);
    PrintLine(headings);
  }
  started_ = true;
  PrintLine(cells);
}

}  // namespace zrtool
