// The site service's memory: every device ever seen (first and last
// sighting, every way it answered, its latest record), every change of a
// member between rounds, when devices stopped and started answering, and
// every configuration made, kept in an SQLite file in WAL mode. A round
// is one transaction, so that a crash loses at most the round in progress.
// Safe to use from several threads.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_INVENTORY_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_INVENTORY_H

#include <zrcomm/rounds.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "records/record_json.h"
#include "serve/sqlite_db.h"

namespace zrtool {

struct SeenReach {
  std::string address;
  int port = 0;
  std::string interface;
};

// One device's answer in a round, in the inventory's terms.
struct SeenDevice {
  std::string identity;            // colon hex
  std::string name;                // as a table shows it
  Json members;                    // the record as the tool's JSON object
  std::vector<SeenReach> reaches;  // the round's, first one first
};

struct MemberChange {
  std::string identity;
  std::string name;
  std::string member;
  std::string before;
  std::string after;
};

// What a round changed, for the log and the metrics.
struct RoundReport {
  std::vector<const SeenDevice*> appeared;
  std::vector<MemberChange> changed;
  std::vector<std::string> stopped;  // identities that stopped answering
  std::vector<std::string> back;     // answering again
  int64_t rowsWritten = 0;
};

// A device as the metrics show it.
struct DeviceState {
  std::string identity;
  std::string name;
  bool answering = false;
  int64_t lastSeenMs = 0;
};

class Inventory {
 public:
  // /var/lib/zrcomm/inventory.db for root (or the state directory systemd
  // names), $XDG_STATE_HOME/zrcomm/inventory.db for anyone else.
  static std::string DefaultPath();

  // Opens the file, creating it and its directory when missing. Refuses
  // (ToolError naming the file and what is wrong, the file untouched) a
  // file that is no SQLite database, one of another program, one of a
  // newer schema or a damaged one; brings an older schema up to date.
  explicit Inventory(const std::string& path);

  // One round's answers at `nowMs`; a known device missing from
  // `missedForGone` rounds in a row stops answering.
  RoundReport RecordRound(const std::vector<SeenDevice>& seen, int64_t nowMs, int missedForGone);

  // A configuration as a change-log line's object (time, user, program,
  // interface, identity, address, changes, outcome, reason, unconfirmed);
  // `source` says where it came from. False when it was already recorded.
  bool RecordConfiguration(const Json& entry, const std::string& source);

  // Where the change log `path` was read to, and the new place.
  void ChangeLogPlace(const std::string& path, int64_t* inode, int64_t* offset);
  void SetChangeLogPlace(const std::string& path, int64_t inode, int64_t offset);

  // Forgets history before `beforeMs`, and devices last seen before it.
  int64_t Prune(int64_t beforeMs);

  Json Devices() const;
  // The device with its ways, member changes, presence and configurations;
  // null when unknown.
  Json Device(const std::string& identity) const;
  // The configurations, newest first, at most `limit`, from `sinceMs` on.
  Json Configurations(int64_t sinceMs, int limit) const;
  std::vector<DeviceState> States() const;
  const std::string& Path() const { return db_.Path(); }

 private:
  // A device's slot holds the JSON text of its members as the
  // fingerprint, and whether it still answers.
  struct Known {
    int64_t id = 0;
    std::string name;
    Json members;
    int64_t lastSeenMs = 0;
    std::set<std::string> reaches;  // "address port interface"
  };
  using Book = ZrRounds<Known>;
  void CheckAndMigrate();
  void Load();

  mutable std::mutex mutex_;
  mutable SqliteDb db_;
  // By identity: every device in the file, never forgotten but by Prune.
  Book known_;
};

// "2026-12-25T14:03:07.123Z" and back; -1 for a text that is not one.
std::string IsoTime(int64_t msSinceEpoch);
int64_t ParseIsoTime(const std::string& text);
int64_t NowMs();

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_INVENTORY_H
