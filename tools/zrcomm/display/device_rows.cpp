/*
 * Streams discovered devices as rows whose layout is settled before the first one is known.
 * ChooseColumns picks the columns, InterfaceColumnWidth supplies a width for TableFit, and the
 * DeviceRows constructor fixes the width of each column from them. Add then turns a device into
 * cells through DeviceCells, or straight into JSON, and collects the result in pending_ until
 * Flush writes it. The widths_ list runs parallel to columns_, and it changes after construction
 * only when texts are shown whole.
 */
#include "display/device_rows.h"

#include <zrcomm/carried_members.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/json_writer.h>
#include <zrcomm/record_json.h>
#include <zrcomm/roles.h>
#include <zrcomm/shown_text.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "base/errors.h"
#include "display/conflict_text.h"
#include "display/field_value.h"
#include "display/fit.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

constexpr const char* kAddressHeading = "address";
constexpr const char* kInterfaceHeading = "interface";
constexpr const char* kConfiguredAddressMember = "field07";
constexpr size_t kColumnGap = 2;

// The widest a value of the form can be, so that a streamed table stays
// aligned although later rows are not known yet.
size_t FormWidth(ZrMemberForm form) {
  switch (form) {
    case ZrMemberForm::kIPv4:
    case ZrMemberForm::kAddressText:
      return 15;  // 255.255.255.255
    case ZrMemberForm::kIdentity:
      return 17;  // 02:5a:c6:12:01:05
    default:
      return 0;
  }
}

constexpr size_t kAddressWidth = 15 + 1;  // and the marker
constexpr size_t kNumberWidth = 11;       // -2147483648
constexpr size_t kLongestFixed = 17;      // wider values share the room left
constexpr size_t kNarrowestText = 8;
constexpr size_t kWidestInterface = 16;

// The width that the member's values can take, and whether they take
// more than a column should be given outright (texts, long hex): those
// share the room that the others leave.
size_t MemberWidth(const Profile& profile, const ZrFieldInfo& row, bool* shares) {
  // The form decides the width first, because the same bytes differ in length by form: a raw
  // member of 4 bytes takes 15 columns as an IPv4 address but 8 as hex.
  const ZrMemberForm form = ShownForm(profile, row);
  size_t width = row.encoding == ZrEncoding::kRaw ? FormWidth(form) : 0;
  // Two digits for each byte. Such a column shares the room only when it passes kLongestFixed: 8
  // bytes give 16 and stay fixed, 16 bytes give 32 and share.
  if (ZrHoldsText(row.encoding) && form == ZrMemberForm::kHex) {
    width = 2 * static_cast<size_t>(row.memberSize);
  } else if (width == 0) {
    switch (row.encoding) {
      case ZrEncoding::kValue:
      case ZrEncoding::kShortValue:
        width = kNumberWidth;
        break;
      case ZrEncoding::kFlag:
      case ZrEncoding::kFlag4:
        width = 1;
        break;
      case ZrEncoding::kRaw:
        width = 2 * static_cast<size_t>(row.memberSize);
        break;
      default:
        // A bare text shares the room whatever its size, since its member's size is only an upper
        // bound on what a device puts there.
        width = static_cast<size_t>(row.memberSize);
        *shares = true;
    }
  }
  *shares = *shares || width > kLongestFixed;
  return width;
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

ZrMemberForm ShownForm(const Profile& profile, const ZrFieldInfo& row) {
  // Tested before the profile, so the raw hex setting overrides a form that the profile asks for.
  if (ShowsRawHex()) return ZrMemberForm::kHex;
  const ProfileEntry* entry = profile.Of(row);
  if (entry != nullptr && entry->form != ZrMemberForm::kAsEncoded) return entry->form;
  return ZrReadableForm(row);
}

// A list of names wins over wide. Columns keep the order of the list, and a name given twice gives
// two columns. The result holds pointers to rows, not copies of them.
std::vector<DeviceColumn> ChooseColumns(const Profile& profile, const std::string& names,
                                        bool wide) {
  std::vector<DeviceColumn> columns;
  if (!names.empty()) {
    std::istringstream list(names);
    // An empty name between two commas reaches the error below, but a trailing comma does not:
    // "address," reads as one name, because getline finds nothing after the last comma.
    for (std::string name; std::getline(list, name, ',');) {
      // These two words are taken before the profile is asked, so here a label spelled the same
      // way does not select its member.
      if (name == kAddressHeading || name == kInterfaceHeading) {
        columns.push_back(DeviceColumn{name, nullptr, name == kInterfaceHeading});
        continue;
      }
      const ZrFieldInfo* row = nullptr;
      // A label goes before a member name, so if one member's label equals another member's name,
      // the labelled one is chosen.
      if (const ProfileEntry* entry = profile.Named(name); entry != nullptr) {
        row = entry->row;
      } else {
        row = RequestRowOf(name);
      }
      // A member may be known and still be refused: one that the information body lacks has no
      // value to show in a discovery's rows.
      if (row == nullptr || !ZrInBody(kZrInformationType, *row)) {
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
    for (const ZrFieldInfo* row : ZrBodyRows(kZrInformationType)) {
      columns.push_back(DeviceColumn{profile.LabelOf(*row), row, false});
    }
    return columns;
  }
  for (const ProfileEntry& entry : profile.entries) {
    if (entry.column && ZrInBody(kZrInformationType, *entry.row)) {
      columns.push_back(DeviceColumn{entry.label, entry.row, false});
    }
  }
  return columns;
}

bool ConfiguredAddressDiffers(const ZrDevice& device) {
  return ConfiguredAddressDiffers(device, device.Record());
}

bool ConfiguredAddressDiffers(const ZrDevice& device, const ZrCommRequest& record) {
  const ZrFieldInfo* row = RequestRowOf(kConfiguredAddressMember);
  if (row == nullptr || device.reaches.empty()) return false;
  const unsigned char* configured = row->In(record);
  // Four zero bytes count as not configured, and its size is also the number of bytes compared
  // below.
  static const unsigned char kUnset[4] = {};
  if (std::memcmp(configured, kUnset, sizeof kUnset) == 0) return false;
  return std::memcmp(configured, &device.reaches.front().address, sizeof kUnset) != 0;
}

size_t InterfaceColumnWidth(const ZrDiscovery& discovery) {
  std::vector<std::string> names;
  // Broadcasts on eth0 and wlan0 give "eth0,wlan0", 10 columns, since a device that answers on
  // both shows both names in one cell.
  for (const ZrAsked& way : discovery.Asked()) {
    if (way.kind == ZrAskedKind::kBroadcast) AddOnce(names, way.interfaceName);
  }
  size_t width = ZrDisplayWidth(Joined(names));
  if (names.empty()) {
    std::vector<ZrLocalAddress> locals;
    // Only a width: a host whose interfaces cannot be listed gets the header's.
    static_cast<void>(ZrListLocalAddresses(&locals));
    for (const ZrLocalAddress& local : locals) {
      if (local.up) width = std::max(width, ZrDisplayWidth(local.interfaceName));
    }
  }
  // The heading sets the lower bound, 9 columns, and kWidestInterface the upper one; longer joined
  // names are cut by PrintLine unless texts are shown whole.
  return std::min(std::max(width, ZrDisplayWidth(kInterfaceHeading)), kWidestInterface);
}

// Keeps references to the stream and the profile, so both must outlive the object. FixWidths runs
// in the body because it reads the members set above it.
DeviceRows::DeviceRows(std::ostream& out, const Profile& profile, std::vector<DeviceColumn> columns,
                       RowFormat format, bool header, const TableFit& fit)
    : out_(out),
      profile_(profile),
      columns_(std::move(columns)),
      format_(format),
      header_(header),
      whole_(fit.whole) {
  FixWidths(fit);
}

// Appends one width per column, so it must run once only. Columns of fixed width are subtracted
// from fit.columns first, then the sharing ones divide the rest.
void DeviceRows::FixWidths(const TableFit& fit) {
  std::vector<size_t> sharing;  // the columns that share the room left, by index
  size_t fixed = columns_.empty() ? 0 : kColumnGap * (columns_.size() - 1);
  for (size_t c = 0; c < columns_.size(); ++c) {
    const DeviceColumn& column = columns_[c];
    size_t width = kAddressWidth;
    bool shares = false;
    if (column.isInterface) {
      width = std::max(fit.interfaceWidth, ZrDisplayWidth(kInterfaceHeading));
    } else if (column.row != nullptr) {
      width = MemberWidth(profile_, *column.row, &shares);
    }
    // A heading is never wider than its column, so the heading line needs no cutting.
    width = std::max(width, ZrDisplayWidth(column.heading));
    widths_.push_back(width);
    if (shares && !whole_) {
      sharing.push_back(c);
    } else {
      fixed += width;
    }
  }
  if (whole_) return;
  // The narrowest first, so that what a narrow one leaves goes to the others.
  std::sort(sharing.begin(), sharing.end(),
            [this](size_t a, size_t b) { return widths_[a] < widths_[b]; });
  // With address 16, interface 9, an identity 17, two texts and four gaps of 2, fixed is 50, which
  // leaves 30 of 80 columns.
  size_t room = fit.columns > fixed ? fit.columns - fixed : 0;
  for (size_t k = 0; k < sharing.size(); ++k) {
    size_t& width = widths_[sharing[k]];
    const size_t floor = std::max(kNarrowestText, ZrDisplayWidth(columns_[sharing[k]].heading));
    // Each column gets at most an equal part of what is left. Texts of 12 and 64 with room 30: the
    // first may have 15 and takes 12, the second gets the remaining 18. The floor comes last and
    // wins, so many columns can make the table wider than fit.columns.
    width = std::max(floor, std::min(width, room / (sharing.size() - k)));
    // Clamped because a floor may exceed the room, and an unsigned subtraction would wrap to a
    // huge value.
    room -= std::min(room, width);
  }
}

std::vector<std::string> DeviceCells(const Profile& profile,
                                     const std::vector<DeviceColumn>& columns,
                                     const ZrDevice& device, const ZrConflicts* conflicts) {
  // Taken once and used for every member and for the address check, so that a row's cells all come
  // from one record.
  const ZrCommRequest record = device.Record();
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
      // The order is fixed, "*" before "!", and PrintLine relies on the markers standing at the
      // end of the cell.
      cells.push_back(Joined(addresses) +
                      (ConfiguredAddressDiffers(device, record) ? kDiffersMarker : "") +
                      (conflicts != nullptr && conflicts->Any() ? kConflictMarker : ""));
    } else {
      cells.push_back(
          MemberCellText(*column.row, column.row->In(record), ShownForm(profile, *column.row)));
    }
  }
  return cells;
}

// Expects one cell per column, as it indexes widths_ and columns_ by the cell's position. The line
// goes to pending_, not to the stream.
void DeviceRows::PrintLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t c = 0; c < cells.size(); ++c) {
    // Tabbed cells are neither padded nor cut, so the widths play no part here.
    if (format_ == RowFormat::kTabs) {
      line += (c == 0 ? "" : "\t") + cells[c];
      continue;
    }
    std::string cell = cells[c];
    if (whole_) {
      // Widens the column from this row on; rows already added keep their narrower padding.
      widths_[c] = std::max(widths_[c], ZrDisplayWidth(cell));
    } else if (ZrDisplayWidth(cell) > widths_[c]) {
      // The address keeps its markers; what does not fit is cut.
      size_t markers = 0;
      if (columns_[c].row == nullptr && !columns_[c].isInterface) {
        const size_t last = cell.find_last_not_of(std::string(kDiffersMarker) + kConflictMarker);
        markers = last == std::string::npos ? 0 : cell.size() - last - 1;
      }
      cell = markers > 0 && markers < widths_[c]
                 ? FitToWidth(cell.substr(0, cell.size() - markers), widths_[c] - markers) +
                       cell.substr(cell.size() - markers)
                 : FitToWidth(cell, widths_[c]);
    }
    line += cell;
    // The cell is no wider than its column by now, widened or cut above, so the subtraction cannot
    // wrap. The last cell gets no padding, which avoids trailing spaces.
    if (c + 1 < cells.size())
      line += std::string(widths_[c] - ZrDisplayWidth(cell) + kColumnGap, ' ');
  }
  pending_ += line;
  pending_ += '\n';
}

// No destructor does this, so rows added after the last call are not written.
void DeviceRows::Flush() {
  if (pending_.empty()) return;
  out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  out_.flush();
  pending_.clear();
}

void DeviceRows::Add(const ZrDevice& device, const ZrConflicts* conflicts) {
  // Ignores the chosen columns and the heading: a line holds the reaches and the record's carried
  // members. The two keys about differences and conflicts are left out when they do not apply.
  if (format_ == RowFormat::kJson) {
    // Written straight through the library's writer: the same bytes as the
    // tool's JSON of the same object, without building it first.
    pending_ += "{\"addresses\":[";
    for (size_t i = 0; i < device.reaches.size(); ++i) {
      pending_ += i == 0 ? "{\"address\":" : ",{\"address\":";
      ZrAppendJsonString(&pending_, ZrAddressText(device.reaches[i].address));
      pending_ += ",\"interface\":";
      ZrAppendJsonString(&pending_, device.reaches[i].interfaceName);
      pending_ += '}';
    }
    pending_ += ']';
    const ZrCommRequest record = device.Record();
    if (ConfiguredAddressDiffers(device, record)) pending_ += ",\"configuredAddressDiffers\":true";
    if (conflicts != nullptr && conflicts->Any()) {
      pending_ += ",\"conflicts\":";
      pending_ += JsonText(ConflictJson(*conflicts));
    }
    pending_ += ",\"record\":";
    ZrAppendRecordJson(&pending_, record, ZrMembersCarried(record), RawFormShown());
    pending_ += "}\n";
    return;
  }
  const std::vector<std::string> cells = DeviceCells(profile_, columns_, device, conflicts);
  // The heading waits for the first device, so a discovery that finds none prints no heading.
  if (!started_ && header_) {
    // Whole texts: the heading fits the first row too, whose texts no form
    // bounds.
    for (size_t c = 0; whole_ && c < cells.size(); ++c) {
      widths_[c] = std::max(widths_[c], ZrDisplayWidth(cells[c]));
    }
    std::vector<std::string> headings;
    for (const DeviceColumn& column : columns_) headings.push_back(column.heading);
    PrintLine(headings);
  }
  started_ = true;
  PrintLine(cells);
}

}  // namespace zrtool
