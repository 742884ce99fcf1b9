// What the web interface knows about the devices, shared between the
// thread that discovers and the threads that serve pages: each device's
// latest answer, whether it still answers, and a sequence number of the
// last change, so that a live table is sent only the rows that changed.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_DEVICE_BOOK_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_DEVICE_BOOK_H

#include <zrcomm/conflicts.h>
#include <zrcomm/discovery.h>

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

class DeviceBook {
 public:
  DeviceBook(const Profile& profile, std::vector<DeviceColumn> columns, int missedRoundsForGone);

  // From the discovering thread: a device that answered in this round, and
  // the end of a round, after which a device that missed enough rounds is
  // marked as no longer answering.
  void Seen(const ZrDevice& device);
  void EndRound();
  void SetInterfaces(std::vector<std::string> names);

  // The table's headings and the
  // interfaces in use.
  Json Overview() const;

  // The rows that changed after `since`, waiting up to waitMs for one;
  // *latest is the sequence number to ask from next. Empty when none did
  // or the book is closed.
  std::vector<Json> RowsAfter(uint64_t since, uint64_t* latest, int waitMs);

  // Every device: as the table's rows, and with every member.
  std::vector<Json> Rows() const;
  Json Export() const;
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
  struct Entry {
    ZrDevice device;
    std::string shown;  // the row and record as JSON text, to tell a change
    bool answering = true;
    int missed = 0;
    bool seenThisRound = false;
    uint64_t changed = 0;
  };
  Json RowOf(const std::string& identity, const Entry& entry) const;
  void Touch(Entry& entry);
  // The other devices that have `address`, whose conflicts a device that
  // takes or leaves it changes.
  void TouchHolders(in_addr address, const std::vector<unsigned char>& except);

  const Profile& profile_;
  const std::vector<DeviceColumn> columns_;
  const int missedForGone_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry> devices_;  // by identity text
  ZrConflictIndex conflicts_;
  std::vector<std::string> interfaces_;
  uint64_t sequence_ = 0;
  bool closed_ = false;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_DEVICE_BOOK_H
