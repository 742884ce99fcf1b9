// The device page's network-settings form: which members of a network
// setting it offers (the addresses and the texts of the setting's body),
// how each is checked, and the setting that a filled form asks for.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_SETTING_FORM_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_SETTING_FORM_H

#include <zrcomm/discovery.h>
#include <zrcomm/records.h>

#include <vector>

#include "profile/profile.h"
#include "records/record_json.h"

namespace zrtool {

// The form's fields with the device's values: member, label, kind ("ipv4",
// "netmask" or "text"), the longest text the member holds, and the value
// (a text as ZrTextAsJsonString writes it, with every character in it).
Json SettingForm(const Profile& profile, const ZrDevice& device);

struct SettingRequest {
  ZrCommRequest changes;
  std::vector<unsigned> changed;
};

// The setting for `device` from {"member": "value", ...}: each member must
// be one of the form's and its value valid for its kind; a text holds no
// character that is never shown as itself (ZrIsPrintableUtf8) unless its
// member is in `kept` (a list of member names: the operator kept them on
// purpose). Throws ToolError naming the first member that is not valid.
SettingRequest SettingFromForm(const Profile& profile, const ZrDevice& device, const Json& values,
                               const Json& kept = Json());

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_SETTING_FORM_H
