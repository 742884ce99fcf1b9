/*
 * Keeps the devices a discovery has found and tells readers what changed since they last asked.
 * Seen and EndRound update the book and stamp each change with the next value of sequence_.
 * ChangesAfter compares those stamps with the number a reader brings, while RowsFrom, ExportFrom
 * and Page build JSON from the entries as they are now. One mutex_ guards the shared state; RowOf,
 * ExportOf, Touch and TouchHolders do not lock it and rely on a caller that holds it.
 */
#include "ui/device_book.h"

#include <zrcomm/interfaces.h>

#include <chrono>

#include <zrcomm/carried_members.h>
#include <zrcomm/hex.h>
#include "display/conflict_text.h"
#include "display/field_value.h"

namespace zrtool {

namespace {

// Keeps the order of first appearance, as a text already in the list is not added again.
void AddOnce(Json& list, const std::string& text) {
  for (const Json& item : list) {
    if (item == text) return;
  }
  list.push_back(text);
}

}  // namespace

DeviceBook::DeviceBook(const Profile& profile, std::vector<DeviceColumn> columns,
                       ZrRoundLimits limits)
    : profile_(profile), columns_(std::move(columns)), book_(limits) {}

// The counter is raised before it is stored, so stamps start at 1 and a reader that asks from 0
// gets every stamped entry.
void DeviceBook::Touch(Entry& entry) {
  entry.changed = ++sequence_;
}

void DeviceBook::TouchHolders(in_addr address, const std::vector<unsigned char>& except) {
  for (const std::vector<unsigned char>& holder : conflicts_.At(address)) {
    if (holder == except) continue;
    // The index gives identities as raw bytes while the book is keyed by their colon hex text. A
    // holder that the book does not have is passed over.
    const auto found = book_.Devices().find(ZrColonHex(holder));
    if (found != book_.Devices().end()) Touch(found->second.entry);
  }
}

void DeviceBook::Seen(const ZrDevice& device) {
  const std::string identity = ZrColonHex(device.identity);
  const ZrCommRequest record = device.Record();
  // The digest covers the cells and the record but not conflicts, which depend on other devices;
  // those rows are stamped through TouchHolders instead. It is computed before the lock is taken,
  // as it needs only the argument and constant members.
  const size_t shown =
      std::hash<std::string>()(JsonText(Json(DeviceCells(profile_, columns_, device))) +
                               JsonText(RecordJson(record, ZrMembersCarried(record))));
  std::lock_guard<std::mutex> lock(mutex_);
  // Ways found before stay known, as the device page lists them all, as
  // many as a discovery keeps.
  static const size_t kMaxReaches = static_cast<size_t>(ZrDiscoveryOptions{}.maxReaches);
  ZrDevice merged = device;
  const auto known = book_.Devices().find(identity);
  const bool made = known == book_.Devices().end();
  // Read now because the entry's device is overwritten further down. A new device has no earlier
  // address and gets the zero one.
  const in_addr before = made ? in_addr{} : ZrDeviceAddress(known->second.entry.device);
  if (!made) {
    for (const ZrReach& reach : known->second.entry.device.reaches) {
      bool kept = false;
      for (const ZrReach& now : merged.reaches) {
        kept = kept || (now.address.s_addr == reach.address.s_addr &&
                        now.interfaceIndex == reach.interfaceIndex);
      }
      // The ways of the new answer come first and older ones fill what room is left: with a limit
      // of 4, three new ways and two other old ones, one old way is kept.
      if (!kept && merged.reaches.size() < kMaxReaches) merged.reaches.push_back(reach);
    }
  }
  // The count of ways is part of the digest, so a device found by one more way counts as changed
  // even when its cells and record are the same.
  const Book::Sighting sighting =
      book_.Seen(identity, std::to_string(shown) + " " + std::to_string(merged.reaches.size()));
  // Leaving here also keeps the device out of the conflict index, so the index gains no device
  // that the book refused.
  if (sighting.slot == nullptr) return;  // turned away, and counted
  Entry& entry = sighting.slot->entry;
  // The devices that shared its address before, and those that share it
  // now, show a conflict begun or ended.
  const in_addr now = ZrDeviceAddress(device);
  if (before.s_addr != now.s_addr) {
    // Holders of the old address are looked up before the index takes in this answer, and holders
    // of the new address after it. The device itself is excepted, as its own entry is stamped
    // separately.
    TouchHolders(before, device.identity);
    conflicts_.Add(device);
    TouchHolders(now, device.identity);
    if (!made) Touch(entry);
  } else {
    conflicts_.Add(device);
  }
  entry.device = std::move(merged);
  // The entry may already have been stamped for its address; a second stamp only raises its
  // number.
  if (sighting.appeared || sighting.back || sighting.changed) Touch(entry);
  changed_.notify_all();
}

void DeviceBook::EndRound() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first callback stamps an entry that is still in the book. The second logs the identity on
  // its own, since an entry that leaves the book cannot carry a stamp.
  book_.EndRound([this](const std::string&, Book::Slot& slot) { Touch(slot.entry); },
                 [this](const std::string& identity, Book::Slot&) {
                   removed_.emplace(++sequence_, identity);
                 });
  // With a capacity of 3 and removals at 5, 8, 9 and 12, the one at 5 is dropped and
  // removedBefore_ becomes 5. A reader at 5 already knows of it and still gets the other three; a
  // reader at 4 needs a reset.
  while (removed_.size() > book_.Limits().capacity) {
    removedBefore_ = removed_.begin()->first;
    removed_.erase(removed_.begin());
  }
  changed_.notify_all();
}

void DeviceBook::SetInterfaces(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(mutex_);
  interfaces_ = std::move(names);
}

// Takes no lock because columns_ is constant. Overview calls it with mutex_ held, so locking here
// would deadlock.
std::vector<std::string> DeviceBook::Headings() const {
  std::vector<std::string> headings;
  for (const DeviceColumn& column : columns_) headings.push_back(column.heading);
  return headings;
}

Json DeviceBook::Overview() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Json{{"columns", Headings()}, {"interfaces", interfaces_}};
}

Json DeviceBook::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Json{{"devices", book_.Devices().size()},
              {"capacity", book_.Limits().capacity},
              {"turnedAway", book_.TurnedAway()},
              {"forgotten", book_.Forgotten()}};
}

Json DeviceBook::RowOf(const std::string& identity, const Book::Slot& slot) const {
  const ZrConflicts conflicts = conflicts_.Of(slot.entry.device);
  Json row{{"id", identity},
           {"answering", !slot.gone},
           {"cells", DeviceCells(profile_, columns_, slot.entry.device, &conflicts)}};
  if (conflicts.Any()) row["conflict"] = ConflictText(conflicts);
  return row;
}

DeviceBook::Changes DeviceBook::ChangesAfter(uint64_t since, uint64_t* latest, int waitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait gives up mutex_ while it sleeps, so Seen and EndRound can go on. The condition is
  // tested first, so a reader that is behind returns at once.
  changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                    [&] { return closed_ || sequence_ > since; });
  Changes changes;
  *latest = sequence_;
  if (closed_) return changes;
  // A reader that asks from 0 holds no rows yet: it gets every stamped entry anyway and needs no
  // reset.
  changes.reset = since != 0 && since < removedBefore_;
  for (const auto& [identity, slot] : book_.Devices()) {
    if (changes.reset || slot.entry.changed > since) {
      changes.rows.push_back(RowOf(identity, slot));
    }
  }
  if (!changes.reset) {
    for (auto at = removed_.upper_bound(since); at != removed_.end(); ++at) {
      changes.removed.push_back(at->second);
    }
  }
  return changes;
}

std::vector<Json> DeviceBook::From(std::string* after, size_t count,
                                   Json (DeviceBook::*shape)(const std::string&, const Book::Slot&)
                                       const) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Json> part;
  const Book::Slots& slots = book_.Devices();
  // Resuming by key instead of by iterator lets the lock go between parts. If the last part ended
  // at "c" and that device has since been forgotten, the next part still starts at the first
  // identity after "c".
  for (auto at = after->empty() ? slots.begin() : slots.upper_bound(*after);
       at != slots.end() && part.size() < count; ++at) {
    part.push_back((this->*shape)(at->first, at->second));
    *after = at->first;
  }
  return part;
}

std::vector<Json> DeviceBook::RowsFrom(std::string* after, size_t count) const {
  return From(after, count, &DeviceBook::RowOf);
}

std::vector<Json> DeviceBook::ExportFrom(std::string* after, size_t count) const {
  return From(after, count, &DeviceBook::ExportOf);
}

Json DeviceBook::ExportOf(const std::string& identity, const Book::Slot& slot) const {
  const Entry& entry = slot.entry;
  Json reaches = Json::array();
  for (const ZrReach& reach : entry.device.reaches) {
    reaches.push_back(
        Json{{"address", ZrAddressText(reach.address)}, {"interface", reach.interfaceName}});
  }
  const ZrCommRequest record = entry.device.Record();
  return Json{{"identity", identity},
              {"answering", !slot.gone},
              {"reaches", reaches},
              {"record", RecordJson(record, ZrMembersCarried(record))}};
}

Json DeviceBook::Page(const std::string& identity) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = book_.Devices().find(identity);
  if (found == book_.Devices().end()) return Json();
  const Entry& entry = found->second.entry;
  const bool answering = !found->second.gone;
  const ZrCommRequest record = entry.device.Record();
  Json members = Json::array();
  for (const ZrFieldInfo* row : ZrMembersCarried(record).request) {
    if (row->member == nullptr) continue;
    members.push_back(
        Json{{"member", row->member},
             {"label", profile_.LabelOf(*row)},
             {"value", MemberCellText(*row, row->In(record), ShownForm(profile_, *row))}});
  }
  Json reaches = Json::array();
  Json interfaces = Json::array();
  for (const ZrReach& reach : entry.device.reaches) {
    reaches.push_back(Json{{"address", ZrAddressText(reach.address)},
                           {"port", reach.port},
                           {"interface", reach.interfaceName}});
    // Several ways may lead through one interface, which is listed once.
    AddOnce(interfaces, reach.interfaceName);
  }
  Json page{{"id", identity},     {"answering", answering}, {"answers", entry.device.answers},
            {"members", members}, {"reaches", reaches},     {"interfaces", interfaces}};
  const ZrConflicts conflicts = conflicts_.Of(entry.device);
  if (conflicts.Any()) page["conflict"] = ConflictText(conflicts);
  return page;
}

// Copies under the lock, so the caller can go through the devices without holding up the
// discovery.
std::deque<ZrDevice> DeviceBook::Devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<ZrDevice> devices;
  for (const auto& [identity, slot] : book_.Devices()) devices.push_back(slot.entry.device);
  return devices;
}

// Leaves *device as it was when the identity is not known.
bool DeviceBook::Find(const std::string& identity, ZrDevice* device) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = book_.Devices().find(identity);
  if (found == book_.Devices().end()) return false;
  *device = found->second.entry.device;
  return true;
}

void DeviceBook::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Never set back, so each later ChangesAfter returns at once and with no changes.
  closed_ = true;
  changed_.notify_all();
}

bool DeviceBook::Closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace zrtool
