// Composing a request with the library, with its refusal turned into a
// message that gives the library's reason and names the texts too long for
// one field.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_COMPOSE_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_COMPOSE_H

#include <zrcomm/records.h>

#include <ostream>
#include <string>
#include <vector>

namespace zrtool {

// The preset texts whose last item has no pair, one message each
// ("channels[0].presets: \"x\" ..."). Presets travel in pairs of
// comma-closed items, so composing drops such a tail; only channels whose
// type's layout sends the presets are looked at.
std::vector<std::string> DroppedPresetTails(const ZrCommRequest& request);

// The request with every preset text cut to its whole pairs, as a receiver
// decodes them. Composed, it gives the request's own datagram, except where
// a text is all tail: that one goes out as four empty preset fields, which
// decode as an empty text, which sends none; cut, it sends none at once.
// So decoding the request's datagram and composing the result always gives
// what this record composes to.
ZrCommRequest WithPresetsAsSent(const ZrCommRequest& request);

// Writes "COMMAND: warning: MESSAGE" for each of them.
void WarnDroppedPresetTails(std::ostream& out, const std::string& command,
                            const ZrCommRequest& request);

// The datagram that ZrComposeDatagram makes of the request. Throws
// ToolError with the library's reason when it refuses.
std::vector<unsigned char> ComposeRequest(const ZrCommRequest& request);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_COMPOSE_H
