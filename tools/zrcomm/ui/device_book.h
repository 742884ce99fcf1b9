// What the web interface knows about the devices, shared between the
// thread that discovers and the threads that serve pages: each device's
// latest answer, whether it still answers, and a sequence number of the
// last change, so that a live table is sent only the rows that changed.
// Bounded by the rounds' limits (zrcomm/rounds.h): new identities beyond
// the capacity are turned away and counted, devices silent for forgetAfter
// rounds are dropped.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_DEVICE_BOOK_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_DEVICE_BOOK_H

#include <zrcomm/conflicts.h>
#include <zrcomm/discovery.h>
#include <zrcomm/rounds.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "display/device_rows.h"
#include "profile/profile.h"
#include "records/record_json.h"

namespace zrtool {

// Rounds without an answer after which a page's book forgets a device,
// unless told otherwise.
constexpr int kBookForgetAfter = 100;

class DeviceBook {
 public:
  DeviceBook(const Profile& profile, std::vector<DeviceColumn> columns, ZrRoundLimits limits);

  // From the discovering thread: a device that answered in this round, and
  // the end of a round, after which a device that missed enough rounds is
  // marked as no longer answering.
  void Seen(const ZrDevice& device);
  void EndRound();
  void SetInterfaces(std::vector<std::string> names);

  // The table's headings and the
  // interfaces in use.
  Json Overview() const;
  // How full the book is: {"devices", "capacity", "turnedAway", "forgotten"}.
  Json Counts() const;

  struct Changes {
    std::vector<Json> rows;            // rows that changed or are new
    std::vector<std::string> removed;  // identities forgotten since
    bool reset = false;                // too much was forgotten to list: rows holds every row
  };
  // What changed after `since`, waiting up to waitMs for a change; *latest
  // is the sequence number to ask from next. Empty when nothing did or the
  // book is closed.
  Changes ChangesAfter(uint64_t since, uint64_t* latest, int waitMs);

  // Up to `count` devices in identity order after `*after` (from the first
  // when empty), each as the table's row or with every member; *after
  // moves to the last one given. Empty at the end. For exports that are
  // written a part at a time.
  std::vector<Json> RowsFrom(std::string* after, size_t count) const;
  std::vector<Json> ExportFrom(std::string* after, size_t count) const;
  std::vector<std::string> Headings() const;

  // The device page, or null JSON for an identity not known.
  Json Page(const std::string& identity) const;
  // A copy of the device's latest discovery, false when not known.
  bool Find(const std::string& identity, ZrDevice* device) const;
  // A copy of every device, for the checks of a plan.
  std::deque<ZrDevice> Devices() const;

  // Wakes every waiting reader for good.
  void Close();
  bool Closed() const;

 private:
  // A device's slot holds whether it still answers, and a digest of its
  // row and record as JSON text with the count of its ways, to tell a change.
  struct Entry {
    ZrDevice device;
    uint64_t changed = 0;
  };
  using Book = ZrRounds<Entry>;
  Json RowOf(const std::string& identity, const Book::Slot& slot) const;
  Json ExportOf(const std::string& identity, const Book::Slot& slot) const;
  std::vector<Json> From(std::string* after, size_t count,
                         Json (DeviceBook::*shape)(const std::string&, const Book::Slot&)
                             const) const;
  void Touch(Entry& entry);
  // The other devices that have `address`, whose conflicts a device that
  // takes or leaves it changes.
  void TouchHolders(in_addr address, const std::vector<unsigned char>& except);

  const Profile& profile_;
  const std::vector<DeviceColumn> columns_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Book book_;
  ZrConflictIndex conflicts_;
  // Identities forgotten, by the sequence number of their removal; the
  // oldest are dropped beyond the book's capacity, and a reader that asks
  // from before them is sent every row again.
  std::map<uint64_t, std::string> removed_;
  uint64_t removedBefore_ = 0;  // removals up to here are no longer listed
  std::vector<std::string> interfaces_;
  uint64_t sequence_ = 0;
  bool closed_ = false;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_DEVICE_BOOK_H
