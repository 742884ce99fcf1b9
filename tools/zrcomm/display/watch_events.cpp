/*
 * Turns repeated sightings of devices into events: a device appeared, changed or is gone. Seen
 * reduces a device to its record, address and conflicts and lets known_ tell whether that is new
 * or different; EndRound, called between rounds of sightings, reports those that stayed silent.
 * Both go through Print, which writes an event either as one JSON line or as text fitted to the
 * columns. known_ and conflicts_ carry the state from round to round.
 */
#include "display/watch_events.h"

#include <zrcomm/carried_members.h>
#include <zrcomm/change_log.h>
#include <zrcomm/hex.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/roles.h>
#include <zrcomm/shown_text.h>

#include "base/clock.h"
#include "display/conflict_text.h"
#include "display/fit.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

// Only the first reach counts, so a change among later ones is not a change of address.
std::string AddressOf(const ZrDevice& device) {
  return device.reaches.empty() ? "" : ZrAddressText(device.reaches.front().address);
}

// Strings appear without JSON's quotes; everything else as JSON writes it, so an absent value
// reads "null".
std::string Shown(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The parts of an event's text (a change, a member), between separators.
std::vector<std::string> Parts(const std::string& text, const std::string& separator) {
  // There is at least one part, even for an empty text. A value that itself holds the separator is
  // split too, which only adds a place where the line may break.
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos;
       start = at + separator.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The event within `columns`: its parts after the head while they fit,
// then on lines indented past the time; a part too wide for a line is cut.
std::string FittedEvent(const std::string& head, const std::string& text,
                        const std::string& separator, size_t columns) {
  constexpr size_t kIndent = 14;  // "05:31:41.300  "
  // At 80 columns a part may take 66. The floor of 8 keeps the subtraction from wrapping around on
  // narrow terminals, where a line may then exceed the columns.
  const size_t room = columns > kIndent + 8 ? columns - kIndent : 8;
  std::string fitted = head;
  size_t used = ZrDisplayWidth(head);
  bool lineStart = true;
  for (const std::string& raw : Parts(text, separator)) {
    const std::string part = FitToWidth(ZrShownText(raw), room);
    const size_t width = ZrDisplayWidth(part) + (lineStart ? 0 : separator.size());
    // With 70 of 80 columns used, a part of 12 after ", " would need 84 and moves down. The second
    // condition stops a line that holds only the indent from being broken again. It does not hold
    // right after the head, so even the first part can move down.
    if (used + width > columns && !(lineStart && used == kIndent)) {
      // Of the separator, a comma stays at the end of the broken line, while plain spaces are
      // dropped.
      fitted += (lineStart ? "" : std::string(separator.find(',') == 0 ? "," : "")) + "\n" +
                std::string(kIndent, ' ');
      used = kIndent;
      lineStart = true;
    }
    fitted += (lineStart ? "" : separator) + part;
    used += ZrDisplayWidth(part) + (lineStart ? 0 : separator.size());
    lineStart = false;
  }
  return fitted;
}

}  // namespace

// The capacity stays at the default of ZrRoundLimits, and the one count of missed rounds serves as
// both other limits. A columns value of 0 switches fitting off.
DeviceWatch::DeviceWatch(std::ostream& out, const Profile& profile, bool json,
                         int missedRoundsForGone, size_t columns)
    : out_(out),
      profile_(profile),
      json_(json),
      columns_(columns),
      known_(ZrRoundLimits{ZrRoundLimits{}.capacity, missedRoundsForGone, missedRoundsForGone}) {}

void DeviceWatch::Print(const std::string& event, const std::string& identity,
                        const ZrDevice* device, const Json& details, const std::string& text) {
  if (json_) {
    // A date and a zone, so that lines kept over days still order and compare.
    Json line{
        {"time", ZrUtcTimeText(ZrNowMsSinceEpoch())}, {"event", event}, {"identity", identity}};
    // A "gone" event passes no device; its last address comes in the details instead.
    if (device != nullptr) {
      line["address"] = AddressOf(*device);
      line["interface"] = device->reaches.empty() ? "" : device->reaches.front().interfaceName;
    }
    // Details land beside the fixed keys, so one named "time" or "event" would overwrite that key.
    for (const auto& [key, value] : details.items()) line[key] = value;
    // std::endl flushes, so that a reader on a pipe gets each event as it happens.
    out_ << JsonText(line) << std::endl;
    return;
  }
  const std::string head = TimeOfDay() + "  " + event + "  " + identity + "  ";
  if (columns_ == 0) {
    out_ << head << ZrShownText(text) << std::endl;
    return;
  }
  // The separator must match the one that Seen joined the text with: ", " between changes, two
  // spaces between the parts of an appearance.
  out_ << FittedEvent(head, text, event == "changed" ? ", " : "  ", columns_) << std::endl;
}

void DeviceWatch::Seen(const ZrDevice& device) {
  const std::string identity = ZrColonHex(device.identity);
  const ZrCommRequest answer = device.Record();
  const Json record = RecordJson(answer, ZrMembersCarried(answer));
  // The device is added before its conflicts are asked for, so that they take this sighting into
  // account.
  conflicts_.Add(device);
  const ZrConflicts conflicts = conflicts_.Of(device);
  const Json conflictJson = ConflictJson(conflicts);
  const std::string address = AddressOf(device);
  const auto sighting =
      known_.Seen(identity, JsonText(record) + " " + address + " " + JsonText(conflictJson));
  if (sighting.slot == nullptr) return;  // beyond the devices a watch keeps
  KnownDevice& known = sighting.slot->entry;
  if (sighting.appeared) {
    std::string text = "at " + address + " on " + device.reaches.front().interfaceName;
    for (const ProfileEntry& entry : profile_.entries) {
      // Limited to the profile's columns that this answer carries. The identity is left out
      // because the head of the line already shows it.
      if (entry.column && record.contains(entry.row->member) &&
          entry.row->id != kZrIdentityFieldId) {
        text += "  " + entry.label + "=" + profile_.CellText(*entry.row, entry.row->In(answer));
      }
    }
    Json details{{"record", record}};
    if (conflicts.Any()) {
      details["conflicts"] = conflictJson;
      text += "  " + std::string(kConflictMarker) + " " + ConflictText(conflicts);
    }
    Print("appeared", identity, &device, details, text);
    // Writes through the reference into the slot, giving the next sighting its values to compare
    // with.
    known = KnownDevice{record, address, conflictJson};
    return;
  }
  if (!sighting.changed) return;
  Json changes = Json::object();
  std::string text;
  for (const auto& [member, value] : record.items()) {
    // A member that was not there before counts as null, so its arrival reads as "null -> 5".
    const Json before = known.record.contains(member) ? known.record[member] : Json();
    if (before == value) continue;
    changes[member] = Json{{"from", before}, {"to", value}};
    // A member without a request row is labelled with its own name.
    const ZrFieldInfo* row = RequestRowOf(member);
    const std::string label = row != nullptr ? profile_.LabelOf(*row) : member;
    text += (text.empty() ? "" : ", ") + label + " " + Shown(before) + " -> " + Shown(value);
  }
  if (address != known.address) {
    changes["address"] = Json{{"from", known.address}, {"to", address}};
    text += (text.empty() ? "" : ", ") + std::string("address ") + known.address + " -> " + address;
  }
  if (conflictJson != known.conflicts) {
    changes["conflicts"] = Json{{"from", known.conflicts}, {"to", conflictJson}};
    text += (text.empty() ? "" : ", ") + std::string("conflicts ") +
            (conflicts.Any() ? kConflictMarker + std::string(" ") + ConflictText(conflicts)
                             : std::string("none now"));
  }
  // Stored even when no event follows. The loop above visits only members of the new record, so an
  // answer that merely lacks a former member leaves changes empty and prints nothing.
  known = KnownDevice{record, address, conflictJson};
  if (!changes.empty()) Print("changed", identity, &device, Json{{"changes", changes}}, text);
}

// The first callback announces a device as gone while its slot still holds the last address. The
// second takes the device out of conflicts_, turning the colon-separated identity that Seen used
// as the key back into bytes.
void DeviceWatch::EndRound() {
  known_.EndRound(
      [this](const std::string& identity, ZrRounds<KnownDevice>::Slot& slot) {
        Print("gone", identity, nullptr,
              Json{{"lastAddress", slot.entry.address}, {"missedRounds", slot.missed}},
              "last at " + slot.entry.address + ", no answer in " + std::to_string(slot.missed) +
                  " rounds");
      },
      [this](const std::string& identity, ZrRounds<KnownDevice>::Slot&) {
        conflicts_.Remove(FromHex(identity));
      });
}

}  // namespace zrtool
