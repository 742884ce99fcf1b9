#include "records/setting_changes.h"

#include <zrcomm/carried_members.h>
#include <zrcomm/roles.h>

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + text;
  return joined;
}

std::string BodyNames(int32_t type) {
  std::vector<std::string> names;
  for (const ZrFieldInfo* row : ZrBodyRows(type)) names.push_back(row->member);
  return Joined(names);
}

}  // namespace

std::vector<unsigned> SettingChanges(const ZrCommRequest& request,
                                     const std::vector<const ZrFieldInfo*>& named,
                                     bool deviceNamedElsewhere) {
  const ZrFieldInfo* addressee = ZrFindField(kZrAddresseeFieldId);
  const ZrFieldInfo* typeRow = RequestRowOf("type");
  const std::string setting = "a type-" + std::to_string(request.type) + " network setting";
  if (!deviceNamedElsewhere && std::find(named.begin(), named.end(), addressee) == named.end()) {
    throw ToolError(setting + " is for the device whose identity (field14, as discover lists it) " +
                    "is its " + addressee->member + ": give --id IDENTITY, --to ADDRESS or --set " +
                    addressee->member + "=IDENTITY, or use --raw to send the request as it is");
  }
  std::vector<unsigned> changed;
  std::vector<std::string> foreign;
  for (const ZrFieldInfo* row : named) {
    if (row == addressee || row == typeRow) continue;
    if (ZrInBody(request.type, *row)) {
      changed.push_back(row->id);
    } else {
      foreign.push_back(row->member);
    }
  }
  if (!foreign.empty()) {
    throw ToolError(
        Joined(foreign) + (foreign.size() == 1 ? " is not a member of " : " are not members of ") +
        setting + " (" + BodyNames(request.type) + "); --raw sends a request exactly as given");
  }
  if (changed.empty()) {
    throw ToolError("nothing to change: name at least one member of " + setting + " (" +
                    BodyNames(request.type) + ")");
  }
  return changed;
}

}  // namespace zrtool
