/*
 * Turns a device's record into the fields of an editable form, and a filled form back into a
 * network setting. Both directions choose their members through FormRows, so a form can change
 * only what it was offered. SettingFromForm addresses the setting to the device, then checks and
 * stores each named value in turn; the first bad one throws and no setting is returned. A shared
 * helper sorts members into netmask, text and IPv4, which decides how a value is shown and
 * checked.
 */
#include "ui/setting_form.h"

#include <arpa/inet.h>
#include <zrcomm/carried_members.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/roles.h>
#include <zrcomm/setting_check.h>
#include <zrcomm/shown_text.h>

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "display/device_rows.h"
#include "display/field_value.h"
#include "records/setting_changes.h"

namespace zrtool {

namespace {

// The netmask is tested first so that it gets its own check and not just that of an address. Null
// means the form does not offer the member; the callers that build a std::string from the result
// pass only rows that FormRows let through.
const char* KindOf(const ZrFieldInfo& row) {
  if (row.id == kZrNetmaskFieldId) return "netmask";
  if (ZrIsSingleText(row.encoding)) return "text";
  if (ZrReadableForm(row) == ZrMemberForm::kIPv4) return "ipv4";
  return nullptr;
}

// The setting's members that the form offers, in the order sent.
std::vector<const ZrFieldInfo*> FormRows() {
  std::vector<const ZrFieldInfo*> rows;
  for (const ZrFieldInfo* row : ZrBodyRows(kZrNetworkSettingType)) {
    // The addressee is not the operator's to choose: SettingFromForm fills it from the device's
    // own identity.
    if (row->member == nullptr || row->id == kZrAddresseeFieldId || row->id == kZrIdentityFieldId) {
      continue;
    }
    if (KindOf(*row) != nullptr) rows.push_back(row);
  }
  return rows;
}

bool IsDottedQuad(const std::string& text, uint32_t* value) {
  unsigned parts[4];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                  &tail) != 4) {
    return false;
  }
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  *value = 0;
  for (unsigned part : parts) {
    if (part > 255) return false;
    *value = (*value << 8) | part;
  }
  return true;
}

// `text` is the form's value: for a text, a JSON string's value whose bytes
// ZrJsonStringBytes gives; `kept` when the operator chose to send characters
// that are never shown as themselves.
void Check(const ZrFieldInfo& row, const std::string& label, const std::string& text, bool kept) {
  const std::string kind = KindOf(row);
  uint32_t value = 0;
  if (kind == "text") {
    const std::string bytes = ZrJsonStringBytes(text);
    // The library's rule first (capacity, control characters), then the
    // page's own: nothing it could not show, unless kept on purpose.
    const std::vector<ZrSettingFinding> findings = ZrCheckSettingText(row, bytes);
    if (!findings.empty()) {
      // One byte less than the member's size, the same bound that SettingForm gives the page as
      // "max": a member of 32 bytes takes 31. Excess length is reported before any other finding.
      const size_t most = static_cast<size_t>(row.memberSize) - 1;
      throw ToolError(bytes.size() > most ? label + " is longer than the " + std::to_string(most) +
                                                " bytes it holds"
                                          : label + ": " + findings.front().reason);
    }
    if (!kept &&
        !ZrIsPrintableUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
      throw ToolError(label + " holds characters that are never shown as themselves (" +
                      ZrShownText(bytes) + "); they are sent only when kept on purpose");
    }
    return;
  }
  if (!IsDottedQuad(text, &value)) {
    throw ToolError(label + " must be a dotted quad such as 198.18.1.5");
  }
  if (kind == "netmask") {
    ZrCommRequest masked;
    // The member holds the address in network byte order, while IsDottedQuad gives host order.
    const uint32_t wire = htonl(value);
    std::memcpy(row.memberBytes(&masked), &wire, sizeof wire);
    // The mask is checked alone in an otherwise unfilled request, so findings about other fields,
    // and those below refusal, are passed over here.
    for (const ZrSettingFinding& finding : ZrCheckSetting(masked, {row.id})) {
      if (finding.fieldId == row.id && finding.level == ZrFindingLevel::kRefused) {
        throw ToolError(label + " is not a network mask such as 255.255.255.0");
      }
    }
  }
}

}  // namespace

Json SettingForm(const Profile& profile, const ZrDevice& device) {
  Json fields = Json::array();
  const ZrCommRequest record = device.Record();
  for (const ZrFieldInfo* row : FormRows()) {
    const std::string kind = KindOf(*row);
    Json field{{"member", row->member}, {"label", profile.LabelOf(*row)}, {"kind", kind}};
    if (kind == "text") {
      field["max"] = row->memberSize - 1;
      const unsigned char* member = row->In(record);
      const size_t length = ZrTextLength(member, row->memberSize);
      // The text itself, which the page shows by the one escaping rule.
      field["value"] = ZrTextAsJsonString(member, length);
    } else {
      field["value"] = MemberCellText(*row, row->In(record), ZrMemberForm::kIPv4);
    }
    fields.push_back(field);
  }
  return fields;
}

SettingRequest SettingFromForm(const Profile& profile, const ZrDevice& device, const Json& values,
                               const Json& kept) {
  // A null or missing set of values also ends here, as it is not an object.
  if (!values.is_object() || values.empty()) throw ToolError("the form changes nothing");
  if (!kept.is_null() && !kept.is_array()) throw ToolError("kept must be a list of members");
  SettingRequest setting;
  setting.changes.type = kZrNetworkSettingType;
  const ZrFieldInfo* addressee = ZrFindField(kZrAddresseeFieldId);
  // An identity longer than the member is cut to the member's size; a shorter one fills only its
  // first bytes.
  std::memcpy(addressee->memberBytes(&setting.changes), device.identity.data(),
              std::min<size_t>(device.identity.size(), addressee->memberSize));
  // The addressee is listed as well, so that SettingChanges counts it among the setting's fields
  // along with those the form named.
  std::vector<const ZrFieldInfo*> named{addressee};
  const std::vector<const ZrFieldInfo*> rows = FormRows();
  for (const auto& [member, value] : values.items()) {
    const ZrFieldInfo* row = nullptr;
    for (const ZrFieldInfo* offered : rows) {
      if (member == offered->member) row = offered;
    }
    if (row == nullptr) throw ToolError("the form has no member " + member);
    const std::string label = profile.LabelOf(*row);
    if (!value.is_string()) throw ToolError(label + " must be given as text");
    // With no list given, nothing counts as kept. The exception applies member by member, so
    // keeping one text does not loosen the check of another.
    const bool keeps = kept.is_array() && std::find(kept.begin(), kept.end(), member) != kept.end();
    // Checked before it is stored, so no refused value is written into the request.
    Check(*row, label, value.get<std::string>(), keeps);
    StoreMemberJson(*row, row->memberBytes(&setting.changes), value, member);
    named.push_back(row);
  }
  setting.changed = SettingChanges(setting.changes, named);
  return setting;
}

}  // namespace zrtool
