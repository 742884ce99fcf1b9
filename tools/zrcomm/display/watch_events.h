// What watch reports between rounds of discovery: a device that appeared,
// one whose members changed (which, from what to what), and one gone after
// a number of rounds without an answer; as lines or as JSON objects.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_WATCH_EVENTS_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_WATCH_EVENTS_H

#include <zrcomm/conflicts.h>
#include <zrcomm/discovery.h>
#include <zrcomm/rounds.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "profile/profile.h"
#include "records/record_json.h"

namespace zrtool {

class DeviceWatch {
 public:
  // A line of text fits `columns` (0: each event on one line, whole): what
  // does not fit goes on indented lines below, a part wider than a line is
  // cut with an ellipsis.
  DeviceWatch(std::ostream& out, const Profile& profile, bool json, int missedRoundsForGone,
              size_t columns = 0);

  // A device that answered in this round: appeared, or changed since the
  // answer last seen (which may be earlier in the same round). Its address
  // conflicts with the devices known (see zrcomm/conflicts.h) are part of
  // what it is: "conflicts" in the JSON when it has any, and a change of
  // them is a change.
  void Seen(const ZrDevice& device);
  // Ends a round: each known device that did not answer misses one more,
  // and is reported gone when it missed enough.
  void EndRound();

  size_t DevicesKnown() const { return known_.Devices().size(); }

 private:
  struct KnownDevice {
    Json record;
    std::string address;
    Json conflicts = Json::array();
  };
  void Print(const std::string& event, const std::string& identity, const ZrDevice* device,
             const Json& details, const std::string& text);

  std::ostream& out_;
  const Profile& profile_;
  bool json_;
  size_t columns_;
  // By identity text; a device gone is forgotten at once.
  ZrRounds<KnownDevice> known_;
  ZrConflictIndex conflicts_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_WATCH_EVENTS_H
