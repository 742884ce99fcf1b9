// The devices that discover finds, printed one row each as they answer: an
// aligned table, tab-separated columns, or one JSON object per line. The
// columns are the tool's own (the address answered from, the interface)
// and members, labelled and shown as the profile says.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_ROWS_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_ROWS_H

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
MemberForm ShownForm(const Profile& profile, const ZrFieldInfo& row);

// A device's cells under the columns: its addresses (marked when the
// configured one differs), its interfaces, and members in their shown form.
std::vector<std::string> DeviceCells(const Profile& profile,
                                     const std::vector<DeviceColumn>& columns,
                                     const ZrDevice& device);

enum class RowFormat { kTable, kTabs, kJson };

// The member that holds the address a device is configured with.
constexpr const char* kConfiguredAddressMember = "field07";

// True when the device's configured address (field07) is set and is not
// the address it first answered from: it may be misconfigured, or behind
// a translation.
bool ConfiguredAddressDiffers(const ZrDevice& device);

class DeviceRows {
 public:
  DeviceRows(std::ostream& out, const Profile& profile, std::vector<DeviceColumn> columns,
             RowFormat format, bool header);
  // Prints the device's row at once, the heading before the first one. A
  // table's columns are as wide as their heading and the widest form of
  // their value, and widen when a later value is wider still.
  void Add(const ZrDevice& device);

 private:
  void PrintLine(const std::vector<std::string>& cells);

  std::ostream& out_;
  const Profile& profile_;
  std::vector<DeviceColumn> columns_;
  std::vector<size_t> widths_;
  RowFormat format_;
  bool header_;
  bool started_ = false;
};

// The marker that a table row's address carries when the configured
// address differs.
constexpr const char* kDiffersMarker = "*";

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_ROWS_H
