/*
 * Writes the outcome of configuring a device as a line of text, chosen by a switch over the
 * outcome. Values the device reported come from the answer, values it was given from the sent
 * record. A second line may follow for members that were sent but cannot be confirmed.
 */
#include "display/configure_outcome.h"

#include <zrcomm/hex.h>
#include <zrcomm/shown_text.h>

#include <string>

#include "display/field_value.h"

namespace zrtool {

namespace {

std::string Joined(const std::vector<std::string>& texts, const char* separator) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
  return joined;
}

std::string MemberText(const ZrFieldInfo& row, const ZrCommRequest& record) {
  return ZrShownText(MemberCellText(row, row.In(record)));
}

}  // namespace

// The device needs at least one reach, and each id in changed must be known to ZrFindField,
// because both are used without a test.
void PrintConfigureOutcome(std::ostream& out, const ZrConfigureResult& result,
                           const ZrDevice& device, const std::vector<unsigned>& changed) {
  const ZrReach& reach = device.reaches.front();
  const std::string who = std::string(ZrConfigureOutcomeText(result.outcome)) + ": device " +
                          ZrColonHex(device.identity) + " at " + ZrAddressText(reach.address) +
                          " on " + reach.interfaceName;
  const std::string attempts =
      std::to_string(result.attempts) + (result.attempts == 1 ? " attempt" : " attempts");
  switch (result.outcome) {
    case ZrConfigureOutcome::kConfirmed: {
      std::vector<std::string> taken;
      for (unsigned id : changed) {
        const ZrFieldInfo* row = ZrFindField(id);
        // Shows the value from the answer, so the line states what the device reports and not what
        // was asked.
        taken.push_back(std::string(row->member) + "=" + MemberText(*row, result.answer));
      }
      out << who << " took " << Joined(taken, ", ") << " (" << attempts << ")\n";
      break;
    }
    case ZrConfigureOutcome::kNotConfirmed: {
      std::vector<std::string> differing;
      for (const ZrFieldInfo* row : result.differing) {
        differing.push_back(std::string(row->member) + " " + MemberText(*row, result.answer) +
                            " (sent " + MemberText(*row, result.sent) + ")");
      }
      out << who << " answered with other values: " << Joined(differing, "; ") << "\n";
      break;
    }
    case ZrConfigureOutcome::kNoAnswer:
      out << who << " did not answer again in " << attempts << "\n";
      break;
    case ZrConfigureOutcome::kSentNotConfirmed:
      out << who << ": " << result.status.reason << "\n";
      break;
    case ZrConfigureOutcome::kInterrupted:
      // Opens with the status reason in place of the outcome's text, so who is not used.
      out << result.status.reason << ": device " << ZrColonHex(device.identity) << " at "
          << ZrAddressText(reach.address) << " on " << reach.interfaceName << " (" << attempts
          << ")\n";
      break;
    // Nothing is printed for these two here.
    case ZrConfigureOutcome::kFailed:
    case ZrConfigureOutcome::kRefused:
      break;
  }
  // Independent of the switch; settingSent keeps members from being listed as sent when the
  // setting never went out.
  if (!result.unconfirmed.empty() && result.settingSent) {
    std::vector<std::string> names;
    for (const ZrFieldInfo* row : result.unconfirmed) {
      names.push_back(std::string(row->member) + "=" + MemberText(*row, result.sent));
    }
    out << "  sent but not confirmable (the device does not report it): " << Joined(names, ", ")
        << "\n";
  }
}

}  // namespace zrtool
