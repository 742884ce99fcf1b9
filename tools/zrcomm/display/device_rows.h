// The devices that discover finds, printed one row each as they answer: an
// aligned table, tab-separated columns, or one JSON object per line. The
// columns are the tool's own (the address answered from, the interface)
// and members, labelled and shown as the profile says.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_ROWS_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_ROWS_H

#include <zrcomm/conflicts.h>
#include <zrcomm/discovery.h>

#include <ostream>
#include <string>
#include <vector>

#include "profile/profile.h"

namespace zrtool {

struct DeviceColumn {
  std::string heading;
  const ZrFieldInfo* row = nullptr;  // null for the address and the interface
  bool isInterface = false;
};

// The columns named by --columns (a comma-separated list of "address",
// "interface", labels and member names), every member of the information
// body with --wide, or else the address, the interface and the profile's
// default columns. An unknown name is a UsageError.
std::vector<DeviceColumn> ChooseColumns(const Profile& profile, const std::string& names,
                                        bool wide);

// The form in which a member is shown: --hex, else the profile's, else its
// readable form.
ZrMemberForm ShownForm(const Profile& profile, const ZrFieldInfo& row);

// A device's cells under the columns: its addresses (marked when the
// configured one differs, and when `conflicts` has one), its interfaces,
// and members in their shown form.
std::vector<std::string> DeviceCells(const Profile& profile,
                                     const std::vector<DeviceColumn>& columns,
                                     const ZrDevice& device,
                                     const ZrConflicts* conflicts = nullptr);

enum class RowFormat { kTable, kTabs, kJson };

// How a streamed table fits its rows, which cannot wait for the widest
// value: every column's width is fixed before the first row, an address
// 15 columns (and the marker), an identity 17, a number 11, the interface
// as wide as the names it can show, and the texts share what is left of
// `columns`, each cut with an ellipsis at its width. With `whole` (--wide)
// texts are shown whole, and a column widens when a value is wider.
struct TableFit {
  size_t columns = 80;
  size_t interfaceWidth = 0;
  bool whole = false;
};

// The interface column's width for a discovery: the names of the
// interfaces it broadcasts on, joined as a device reached on each of them
// shows them, or the longest name of an interface that is up when it asks
// only addresses; at least the heading, at most 16.
size_t InterfaceColumnWidth(const ZrDiscovery& discovery);

// True when the device's configured address (field07) is set and is not
// the address it first answered from: it may be misconfigured, or behind
// a translation.
bool ConfiguredAddressDiffers(const ZrDevice& device);
// The same with the device's record at hand.
bool ConfiguredAddressDiffers(const ZrDevice& device, const ZrCommRequest& record);

class DeviceRows {
 public:
  DeviceRows(std::ostream& out, const Profile& profile, std::vector<DeviceColumn> columns,
             RowFormat format, bool header, const TableFit& fit = TableFit{});
  // Adds the device's row, the heading before the first one; a table's
  // columns are as TableFit says. Conflicts, when given, mark the address
  // and are in the JSON. The rows wait for Flush.
  void Add(const ZrDevice& device, const ZrConflicts* conflicts = nullptr);
  // Writes the rows added since the last Flush, in one write, and flushes
  // the stream: rows reach a pipe as soon as they are known, without a
  // system call for each of thousands of devices.
  void Flush();

 private:
  void PrintLine(const std::vector<std::string>& cells);
  void FixWidths(const TableFit& fit);

  std::ostream& out_;
  std::string pending_;  // rows not yet written
  const Profile& profile_;
  std::vector<DeviceColumn> columns_;
  std::vector<size_t> widths_;
  RowFormat format_;
  bool header_;
  bool whole_;
  bool started_ = false;
};

// The marker that a table row's address carries when the configured
// address differs.
constexpr const char* kDiffersMarker = "*";

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_ROWS_H
