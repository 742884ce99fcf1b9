// Which members of a network setting the user asked to change: those named
// on the command line or in the JSON, beside the type and the addressee.
// What is named but not sent by the setting is an error, since it would be
// silently lost.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_SETTING_CHANGES_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_SETTING_CHANGES_H

#include <zrcomm/catalogue.h>
#include <zrcomm/records.h>

#include <vector>

namespace zrtool {

// The field ids to change, for ZrConfigure. Throws ToolError when the
// addressee was not named (unless `deviceNamedElsewhere`, by an address or
// an identity given apart), when nothing to change was, or when a named
// member is not one of the setting's body.
std::vector<unsigned> SettingChanges(const ZrCommRequest& request,
                                     const std::vector<const ZrFieldInfo*>& named,
                                     bool deviceNamedElsewhere = false);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_SETTING_CHANGES_H
