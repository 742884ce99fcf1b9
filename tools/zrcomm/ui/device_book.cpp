#include "ui/device_book.h"

#include <zrcomm/interfaces.h>

#include <chrono>

#include "display/conflict_text.h"
#include "display/field_value.h"
#include "display/hex.h"
#include "records/carried_members.h"

namespace zrtool {

namespace {

void AddOnce(Json& list, const std::string& text) {
  for (const Json& item : list) {
    if (item == text) return;
  }
  list.push_back(text);
}

}  // namespace

DeviceBook::DeviceBook(const Profile& profile, std::vector<DeviceColumn> columns,
                       int missedRoundsForGone)
    : profile_(profile), columns_(std::move(columns)), missedForGone_(missedRoundsForGone) {}

void DeviceBook::Touch(Entry& entry) {
  entry.changed = ++sequence_;
}

void DeviceBook::TouchHolders(in_addr address, const std::vector<unsigned char>& except) {
  for (const std::vector<unsigned char>& holder : conflicts_.At(address)) {
    if (holder == except) continue;
    const auto found = devices_.find(ToColonHex(holder));
    if (found != devices_.end()) Touch(found->second);
  }
}

void DeviceBook::Seen(const ZrDevice& device) {
  const std::string identity = ToColonHex(device.identity);
  const ZrCommRequest record = device.Record();
  std::string shown = JsonText(Json(DeviceCells(profile_, columns_, device))) +
                      JsonText(RecordJson(record, MembersCarried(record)));
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = devices_.find(identity);
  // The devices that shared its address before, and those that share it
  // now, show a conflict begun or ended.
  const in_addr before =
      found == devices_.end() ? in_addr{} : ZrDeviceAddress(found->second.device);
  const in_addr now = ZrDeviceAddress(device);
  if (before.s_addr != now.s_addr) {
    TouchHolders(before, device.identity);
    conflicts_.Add(device);
    TouchHolders(now, device.identity);
    if (found != devices_.end()) Touch(found->second);
  } else {
    conflicts_.Add(device);
  }
  if (found == devices_.end()) {
    Entry entry;
    entry.device = device;
    entry.shown = std::move(shown);
    entry.seenThisRound = true;
    Touch(devices_.emplace(identity, std::move(entry)).first->second);
  } else {
    Entry& entry = found->second;
    entry.missed = 0;
    entry.seenThisRound = true;
    // Ways found before stay known, as the device page lists them all.
    ZrDevice merged = device;
    for (const ZrReach& reach : entry.device.reaches) {
      bool known = false;
      for (const ZrReach& now : merged.reaches) {
        known = known || (now.address.s_addr == reach.address.s_addr &&
                          now.interfaceIndex == reach.interfaceIndex);
      }
      if (!known && merged.reaches.size() < 16) merged.reaches.push_back(reach);
    }
    const bool differs = !entry.answering || entry.shown != shown ||
                         merged.reaches.size() != entry.device.reaches.size();
    entry.device = std::move(merged);
    entry.answering = true;
    if (differs) {
      entry.shown = std::move(shown);
      Touch(entry);
    }
  }
  changed_.notify_all();
}

void DeviceBook::EndRound() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [identity, entry] : devices_) {
    if (entry.seenThisRound) {
      entry.seenThisRound = false;
      continue;
    }
    if (++entry.missed >= missedForGone_ && entry.answering) {
      entry.answering = false;
      Touch(entry);
    }
  }
  changed_.notify_all();
}

void DeviceBook::SetInterfaces(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(mutex_);
  interfaces_ = std::move(names);
}

std::vector<std::string> DeviceBook::Headings() const {
  std::vector<std::string> headings;
  for (const DeviceColumn& column : columns_) headings.push_back(column.heading);
  return headings;
}

Json DeviceBook::Overview() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Json{{"columns", Headings()}, {"interfaces", interfaces_}};
}

Json DeviceBook::RowOf(const std::string& identity, const Entry& entry) const {
  const ZrConflicts conflicts = conflicts_.Of(entry.device);
  Json row{{"id", identity},
           {"answering", entry.answering},
           {"cells", DeviceCells(profile_, columns_, entry.device, &conflicts)}};
  if (conflicts.Any()) row["conflict"] = ConflictText(conflicts);
  return row;
}

std::vector<Json> DeviceBook::RowsAfter(uint64_t since, uint64_t* latest, int waitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                    [&] { return closed_ || sequence_ > since; });
  std::vector<Json> rows;
  *latest = sequence_;
  if (closed_) return rows;
  for (const auto& [identity, entry] : devices_) {
    if (entry.changed > since) rows.push_back(RowOf(identity, entry));
  }
  return rows;
}

std::vector<Json> DeviceBook::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Json> rows;
  for (const auto& [identity, entry] : devices_) rows.push_back(RowOf(identity, entry));
  return rows;
}

Json DeviceBook::Export() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json devices = Json::array();
  for (const auto& [identity, entry] : devices_) {
    Json reaches = Json::array();
    for (const ZrReach& reach : entry.device.reaches) {
      reaches.push_back(
          Json{{"address", ZrAddressText(reach.address)}, {"interface", reach.interfaceName}});
    }
    const ZrCommRequest record = entry.device.Record();
    devices.push_back(Json{{"identity", identity},
                           {"answering", entry.answering},
                           {"reaches", reaches},
                           {"record", RecordJson(record, MembersCarried(record))}});
  }
  return devices;
}

Json DeviceBook::Page(const std::string& identity) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = devices_.find(identity);
  if (found == devices_.end()) return Json();
  const Entry& entry = found->second;
  const ZrCommRequest record = entry.device.Record();
  Json members = Json::array();
  for (const ZrFieldInfo* row : MembersCarried(record).request) {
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
    AddOnce(interfaces, reach.interfaceName);
  }
  Json page{{"id", identity},     {"answering", entry.answering}, {"answers", entry.device.answers},
            {"members", members}, {"reaches", reaches},           {"interfaces", interfaces}};
  const ZrConflicts conflicts = conflicts_.Of(entry.device);
  if (conflicts.Any()) page["conflict"] = ConflictText(conflicts);
  return page;
}

std::deque<ZrDevice> DeviceBook::Devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<ZrDevice> devices;
  for (const auto& [identity, entry] : devices_) devices.push_back(entry.device);
  return devices;
}

bool DeviceBook::Find(const std::string& identity, ZrDevice* device) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = devices_.find(identity);
  if (found == devices_.end()) return false;
  *device = found->second.device;
  return true;
}

void DeviceBook::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

bool DeviceBook::Closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace zrtool
