/*
 * Keeps devices, the ways to reach them, their changes and the configurations made to them in an
 * SQLite database, with a copy in memory of what a round is compared with. The constructor opens
 * the file, checks and migrates it, and only then loads that copy. RecordRound compares sightings
 * with the copy and writes the differences in one transaction, while Prune removes old data from
 * both places. Recording, pruning and queries take the same mutex, so the database and the copy
 * are not used by two of them at once.
 */
#include "serve/inventory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "base/errors.h"
#include "serve/schema.h"

namespace zrtool {

namespace {

constexpr const char* kFileName = "inventory.db";

// mkdir -p with mode 0750 for each directory it makes.
void MakeDirectories(const std::string& directory) {
  std::string path;
  size_t at = 0;
  while (at != std::string::npos) {
    // The search starts one past the last slash, so the root is not tried on its own. "/var/lib/x"
    // gives "/var", then "/var/lib", then, with no slash left, the whole path.
    at = directory.find('/', at + 1);
    path = directory.substr(0, at);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0750) != 0 && errno != EEXIST) {
      throw ToolError("cannot make the directory " + path + ": " + std::strerror(errno));
    }
  }
}

// A string is stored without its JSON quotes, so the history reads as plain text; other values
// keep their JSON form.
std::string ValueText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : JsonText(value);
}

// Load and RecordRound must build this key the same way, because its presence in the set decides
// whether a reach is written as new.
std::string ReachKey(const SeenReach& reach) {
  return reach.address + " " + std::to_string(reach.port) + " " + reach.interface;
}

// The sqlite3_exec error of `sql` on a file being checked, or empty.
std::string CheckQuery(SqliteDb& db, const char* sql, std::string* firstValue) {
  // Reads only the first column of the first row. A NULL becomes an empty string, and without a
  // row `*firstValue` keeps its former content. Errors come back as text rather than as an
  // exception, so that CheckAndMigrate can put the path and the consequence around them.
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), sql, -1, &statement, nullptr) != SQLITE_OK) {
    return sqlite3_errmsg(db.Handle());
  }
  const int status = sqlite3_step(statement);
  std::string error;
  if (status == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    *firstValue = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  } else if (status != SQLITE_DONE) {
    error = sqlite3_errmsg(db.Handle());
  }
  sqlite3_finalize(statement);
  return error;
}

}  // namespace

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Splits the count into whole seconds, which gmtime_r turns into UTC fields, and the rest: 1500
// becomes second 1 and ".500".
std::string IsoTime(int64_t ms) {
  const time_t seconds = static_cast<time_t>(ms / 1000);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

// Accepts only the form that IsoTime writes, and returns -1 for anything it refuses. sscanf does
// not count %n, so a full match yields 8: six date and time fields, the milliseconds and the zone
// letter. Comparing `used` with the length refuses text after the Z.
int64_t ParseIsoTime(const std::string& text) {
  tm utc{};
  int milliseconds = 0;
  char zone = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%n", &utc.tm_year, &utc.tm_mon,
                  &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &milliseconds, &zone,
                  &used) != 8 ||
      zone != 'Z' || static_cast<size_t>(used) != text.size()) {
    return -1;
  }
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  const time_t seconds = timegm(&utc);
  // Times before 1970 are refused, which keeps negative results free to mean failure.
  if (seconds < 0) return -1;
  return static_cast<int64_t>(seconds) * 1000 + milliseconds;
}

std::string Inventory::DefaultPath() {
  // The places are tried in order: the service manager's directory, the system directory for root,
  // then the user's state directory. A variable counts only when it holds an absolute path;
  // otherwise the next place is tried.
  if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd != nullptr && *systemd == '/') {
    std::string first(systemd);
    // systemd joins several state directories with colons, and the first is used:
    // "/var/lib/a:/var/lib/b" gives "/var/lib/a". Without a colon the whole text stays.
    first = first.substr(0, first.find(':'));
    return first + "/" + kFileName;
  }
  if (geteuid() == 0) return std::string("/var/lib/zrcomm/") + kFileName;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return std::string(state) + "/zrcomm/" + kFileName;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') {
    throw ToolError(
        "no place for the inventory: neither XDG_STATE_HOME nor HOME is set; give "
        "one with --database");
  }
  return std::string(home) + "/.local/state/zrcomm/" + kFileName;
}

// The largest size_t lifts the book's limit on devices, which RecordRound counts on when it
// expects a slot for each sighting. RecordRound also sets goneAfter anew in each round.
Inventory::Inventory(const std::string& path)
    : known_(ZrRoundLimits{std::numeric_limits<size_t>::max(), 1, 0}) {
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) throw ToolError(path + ": is not a file");
  if (!exists) {
    // Only a missing file needs its directory made. A bare file name has no slash, and a slash at
    // index 0 is the root; neither leaves anything to make.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  }
  db_.Open(path, !exists);
  CheckAndMigrate();
  Load();
}

void Inventory::CheckAndMigrate() {
  const std::string& path = db_.Path();
  const std::string untouched = "; nothing was changed";
  // SQLite does not read a file's content when it opens it, so a file that is no database can
  // first show itself in a query. That is why the first check is a plain count.
  std::string value;
  // Nothing is written before the file is known to be ours (or empty).
  if (std::string error = CheckQuery(db_, "SELECT count(*) FROM sqlite_master", &value);
      !error.empty()) {
    throw ToolError(path + ": is not a zrcomm inventory (" + error + ")" + untouched);
  }
  const int64_t objects = std::atoll(value.c_str());
  CheckQuery(db_, "PRAGMA application_id", &value);
  const int64_t application = std::atoll(value.c_str());
  CheckQuery(db_, "PRAGMA user_version", &value);
  const int64_t version = std::atoll(value.c_str());
  // An empty file has no application id yet, so the id is demanded only once the file holds
  // objects.
  if (objects > 0 && application != kInventoryApplicationId) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%08llx", static_cast<unsigned long long>(application));
    throw ToolError(path + ": is an SQLite database of another program (application id " + id +
                    ", not a zrcomm inventory)" + untouched);
  }
  // The migration steps only go forward, so a file from a newer schema is refused instead of being
  // used with the wrong layout.
  if (version > static_cast<int64_t>(kSchemaVersion)) {
    throw ToolError(path + ": has the inventory schema version " + std::to_string(version) +
                    ", newer than version " + std::to_string(kSchemaVersion) +
                    " that this zrcomm knows; run a newer zrcomm" + untouched);
  }
  // A sound file answers with the single row "ok". Damage can show either as a failed query or as
  // a row that describes it, hence the two tests.
  if (objects > 0) {
    const std::string error = CheckQuery(db_, "PRAGMA quick_check", &value);
    if (!error.empty() || value != "ok") {
      throw ToolError(path + ": is damaged (" + (error.empty() ? value : error) +
                      "); restore it from a backup or move it away" + untouched);
    }
  }

  db_.Execute("PRAGMA journal_mode=WAL");
  db_.Execute("PRAGMA synchronous=NORMAL");
  db_.Execute("PRAGMA journal_size_limit=8388608");  // the WAL file, once checkpointed
  // SQLite keeps this setting per connection and ignores a change inside a transaction, so it is
  // set at each open and before the migrations begin.
  db_.Execute("PRAGMA foreign_keys=ON");
  // The version is the number of steps already applied and so also the index of the next one. A
  // file at version 2 with a schema version of 4 runs steps [2] and [3] and is marked 3, then 4.
  for (size_t step = static_cast<size_t>(version); step < kSchemaVersion; ++step) {
    Transaction migration(db_);
    db_.Execute(kSchemaSteps[step]);
    const std::string mark = "PRAGMA user_version=" + std::to_string(step + 1) +
                             "; PRAGMA application_id=" + std::to_string(kInventoryApplicationId);
    db_.Execute(mark.c_str());
    migration.Commit();
  }
}

// Rebuilds the copy in memory from the database, so that the first round after a start is compared
// with the last known state and does not report each stored device as new.
void Inventory::Load() {
  Statement devices(db_, "SELECT id, identity, name, record, answering, last_seen FROM devices");
  // Reach rows name a device by its database id while the book is keyed by identity; this map
  // joins the two.
  std::map<int64_t, Known*> byId;
  while (devices.Step()) {
    Known known;
    known.id = devices.Int(0);
    known.name = devices.Text(2);
    // A record that cannot be parsed becomes a discarded value instead of an exception;
    // RecordRound tests for an object before it looks up old members.
    known.members = Json::parse(devices.Text(3), nullptr, false);
    known.lastSeenMs = devices.Int(5);
    Book::Slot* slot =
        known_.Restore(devices.Text(1), std::move(known), devices.Text(3), devices.Int(4) == 0);
    if (slot != nullptr) byId[slot->entry.id] = &slot->entry;
  }
  Statement reaches(db_, "SELECT device, address, port, interface FROM reaches");
  while (reaches.Step()) {
    const auto found = byId.find(reaches.Int(0));
    if (found == byId.end()) continue;
    SeenReach reach{reaches.Text(1), static_cast<int>(reaches.Int(2)), reaches.Text(3)};
    found->second->reaches.insert(ReachKey(reach));
  }
}

// Each sighting goes to the book, which says whether the device appeared, came back or changed,
// and only those cases write rows of their own. Devices that merely answered again share one
// update at the end. The report is built along the way from the same decisions.
RoundReport Inventory::RecordRound(const std::vector<SeenDevice>& seen, int64_t nowMs,
                                   int missedForGone) {
  std::lock_guard<std::mutex> lock(mutex_);
  RoundReport report;
  const int64_t before = db_.TotalChanges();
  Transaction round(db_);
  Statement insertDevice(db_,
                         "INSERT INTO devices (identity, name, address, interface, first_seen, "
                         "last_seen, answering, record) VALUES (?1, ?2, ?3, ?4, ?5, ?5, 1, ?6)");
  Statement updateRecord(db_,
                         "UPDATE devices SET name = ?2, address = ?3, interface = ?4, record = ?5 "
                         "WHERE id = ?1");
  Statement insertReach(db_,
                        "INSERT OR IGNORE INTO reaches (device, address, port, interface, "
                        "first_seen) VALUES (?1, ?2, ?3, ?4, ?5)");
  Statement insertChange(db_,
                         "INSERT INTO member_changes (device, time, member, before, after) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)");
  Statement insertPresence(db_,
                           "INSERT INTO presence (device, time, answering) VALUES (?1, ?2, ?3)");
  Statement setAnswering(db_, "UPDATE devices SET answering = ?2 WHERE id = ?1");

  std::set<std::string> present;
  Json sighted = Json::array();
  // Read, changed and set back, so that the other limits stay as they are. This has to come before
  // EndRound, which judges the missing devices by it.
  ZrRoundLimits limits = known_.Limits();
  limits.goneAfter = missedForGone;
  known_.SetLimits(limits);
  for (const SeenDevice& device : seen) {
    // When an identity occurs twice in a round, the first entry counts and the later one is
    // skipped along with its reaches.
    if (!present.insert(device.identity).second) continue;
    // The book compares this text with the previous one. The same text goes into the record
    // column, and Load gives it back to the book, so a restart alone does not make a device look
    // changed.
    const std::string record = JsonText(device.members);
    const SeenReach first = device.reaches.empty() ? SeenReach{} : device.reaches.front();
    const Book::Sighting sighting = known_.Seen(device.identity, record);
    if (sighting.slot == nullptr) continue;  // the book keeps every device: never
    Known& known = sighting.slot->entry;
    if (sighting.appeared) {
      insertDevice.Bind(1, device.identity)
          .Bind(2, device.name)
          .Bind(3, first.address)
          .Bind(4, first.interface)
          .Bind(5, nowMs)
          .Bind(6, record)
          .Run();
      // Must be read before the presence row is inserted, because that insert replaces the
      // connection's last row id.
      known.id = sqlite3_last_insert_rowid(db_.Handle());
      known.name = device.name;
      known.members = device.members;
      known.lastSeenMs = nowMs;
      insertPresence.Bind(1, known.id).Bind(2, nowMs).Bind(3, 1).Run();
      // This pointer refers into `seen`, so the report's list of new devices is valid only as long
      // as the caller keeps that vector unchanged.
      report.appeared.push_back(&device);
    } else {
      sighted.push_back(known.id);
      // Coming back and having changed are separate questions; a device can be both in one round
      // and then gets rows for both.
      if (sighting.back) {
        setAnswering.Bind(1, known.id).Bind(2, 1).Run();
        insertPresence.Bind(1, known.id).Bind(2, nowMs).Bind(3, 1).Run();
        report.back.push_back(device.identity);
      }
      if (sighting.changed) {
        // The names come from the old and the new record together, so a member that vanished is
        // found as well as one that was added.
        std::set<std::string> names;
        for (const auto& [member, value] : known.members.items()) names.insert(member);
        for (const auto& [member, value] : device.members.items()) names.insert(member);
        for (const std::string& member : names) {
          // A change of this member writes no history row, though the stored record is still
          // updated below.
          if (member == "type") continue;
          const bool had = known.members.is_object() && known.members.contains(member);
          const bool has = device.members.contains(member);
          const std::string was = had ? ValueText(known.members[member]) : "";
          const std::string is = has ? ValueText(device.members[member]) : "";
          // An absent member and an empty string both read as "", so presence is compared too: a
          // member that appears with an empty value is still a change.
          if (had == has && was == is) continue;
          insertChange.Bind(1, known.id)
              .Bind(2, nowMs)
              .Bind(3, member)
              .Bind(4, was)
              .Bind(5, is)
              .Run();
          report.changed.push_back(MemberChange{device.identity, device.name, member, was, is});
        }
        updateRecord.Bind(1, known.id)
            .Bind(2, device.name)
            .Bind(3, first.address)
            .Bind(4, first.interface)
            .Bind(5, record)
            .Run();
        // The old members are replaced only after the loop, which still needs them for its
        // "before" values.
        known.members = device.members;
        known.name = device.name;
      }
      known.lastSeenMs = nowMs;
    }
    for (const SeenReach& reach : device.reaches) {
      // The set in memory answers for a known reach, so an unchanged device costs no insert here.
      if (!known.reaches.insert(ReachKey(reach)).second) continue;
      insertReach.Bind(1, known.id)
          .Bind(2, reach.address)
          .Bind(3, reach.port)
          .Bind(4, reach.interface)
          .Bind(5, nowMs)
          .Run();
    }
  }
  // The sightings: one statement for every device that answered again.
  if (!sighted.empty()) {
    // The ids travel as one JSON text, such as [3,7], which json_each turns into rows; the
    // statement stays the same for any number of devices. New devices are not in the list, as
    // their insert already set last_seen.
    Statement sightings(db_,
                        "UPDATE devices SET last_seen = ?1 WHERE id IN "
                        "(SELECT value FROM json_each(?2))");
    sightings.Bind(1, nowMs).Bind(2, sighted.dump()).Run();
  }
  // Runs after all sightings, when the book can tell who is missing, and before the commit, so
  // that the stopped devices are saved with the rest of the round.
  known_.EndRound(
      [&](const std::string& identity, Book::Slot& slot) {
        setAnswering.Bind(1, slot.entry.id).Bind(2, 0).Run();
        insertPresence.Bind(1, slot.entry.id).Bind(2, nowMs).Bind(3, 0).Run();
        report.stopped.push_back(identity);
      },
      [](const std::string&, Book::Slot&) {});
  round.Commit();
  report.rowsWritten = db_.TotalChanges() - before;
  return report;
}

bool Inventory::RecordConfiguration(const Json& entry, const std::string& source) {
  const auto text = [&entry](const char* key) {
    return entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>()
                                                         : std::string();
  };
  const std::string when = text("time");
  const int64_t timeMs = ParseIsoTime(when);
  // False stands both for an entry without a usable time or identity and, further down, for one
  // that added no row.
  if (timeMs < 0 || text("identity").empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Statement insert(db_,
                   "INSERT OR IGNORE INTO configurations (time, time_text, user, program, "
                   "interface, identity, address, changes, outcome, reason, unconfirmed, source) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  insert.Bind(1, timeMs)
      .Bind(2, when)
      .Bind(3, text("user"))
      .Bind(4, text("program"))
      .Bind(5, text("interface"))
      .Bind(6, text("identity"))
      .Bind(7, text("address"))
      .Bind(8, JsonText(entry.contains("changes") ? entry["changes"] : Json::array()))
      .Bind(9, text("outcome"))
      .Bind(10, text("reason"))
      .Bind(11, JsonText(entry.contains("unconfirmed") ? entry["unconfirmed"] : Json::array()))
      .Bind(12, source);
  // OR IGNORE passes over an entry that the table's constraints reject as a duplicate without an
  // error, so the change counter is what tells whether a row was added. The lock keeps other
  // writes of this object out of the difference.
  const int64_t before = db_.TotalChanges();
  insert.Run();
  return db_.TotalChanges() > before;
}

// A path not seen before yields 0 and 0, which makes ImportChangeLog start at the beginning of the
// file.
void Inventory::ChangeLogPlace(const std::string& path, int64_t* inode, int64_t* offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement query(db_, "SELECT inode, offset FROM change_log_files WHERE path = ?1");
  query.Bind(1, path);
  *inode = 0;
  *offset = 0;
  if (query.Step()) {
    *inode = query.Int(0);
    *offset = query.Int(1);
  }
}

void Inventory::SetChangeLogPlace(const std::string& path, int64_t inode, int64_t offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement upsert(db_,
                   "INSERT INTO change_log_files (path, inode, offset) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT (path) DO UPDATE SET inode = ?2, offset = ?3");
  upsert.Bind(1, path).Bind(2, inode).Bind(3, offset).Run();
}

// Deletes history by its own age, but a device only when it has stopped answering and was last
// seen before the limit. Returns the number of rows changed.
int64_t Inventory::Prune(int64_t beforeMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t before = db_.TotalChanges();
  Transaction prune(db_);
  for (const char* sql :
       {"DELETE FROM member_changes WHERE time < ?1", "DELETE FROM presence WHERE time < ?1",
        "DELETE FROM configurations WHERE time < ?1",
        "DELETE FROM devices WHERE answering = 0 AND last_seen < ?1"}) {
    Statement remove(db_, sql);
    remove.Bind(1, beforeMs).Run();
  }
  prune.Commit();
  // The copy must lose the same devices as the table. Otherwise a device that returned would count
  // as known, and its updates would go to a row id that no longer exists instead of inserting it
  // anew.
  Book::Slots& known = known_.Devices();
  for (auto at = known.begin(); at != known.end();) {
    at = at->second.gone && at->second.entry.lastSeenMs < beforeMs ? known.erase(at) : ++at;
  }
  return db_.TotalChanges() - before;
}

Json Inventory::Devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement query(db_,
                  "SELECT identity, name, address, interface, first_seen, last_seen, answering "
                  "FROM devices ORDER BY identity");
  Json devices = Json::array();
  while (query.Step()) {
    devices.push_back(Json{{"identity", query.Text(0)},
                           {"name", query.Text(1)},
                           {"address", query.Text(2)},
                           {"interface", query.Text(3)},
                           {"firstSeen", IsoTime(query.Int(4))},
                           {"lastSeen", IsoTime(query.Int(5))},
                           {"answering", query.Int(6) != 0}});
  }
  return devices;
}

namespace {

// `first` is the index of the time column in the row. The order of the reads must match
// kConfigurationColumns, since the columns are taken by position.
Json ConfigurationJson(const Statement& row, int first) {
  return Json{{"time", row.Text(first)},
              {"user", row.Text(first + 1)},
              {"program", row.Text(first + 2)},
              {"interface", row.Text(first + 3)},
              {"identity", row.Text(first + 4)},
              {"address", row.Text(first + 5)},
              {"changes", Json::parse(row.Text(first + 6), nullptr, false)},
              {"outcome", row.Text(first + 7)},
              {"reason", row.Text(first + 8)},
              {"unconfirmed", Json::parse(row.Text(first + 9), nullptr, false)},
              {"source", row.Text(first + 10)}};
}

constexpr const char* kConfigurationColumns =
    "time_text, user, program, interface, identity, address, changes, outcome, reason, "
    "unconfirmed, source";

}  // namespace

// Gathers one device from five tables under a single lock, so the parts belong to the same state.
// An unknown identity gives a null value, which the API route turns into a 404.
Json Inventory::Device(const std::string& identity) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement device(db_,
                   "SELECT id, name, address, interface, first_seen, last_seen, answering, record "
                   "FROM devices WHERE identity = ?1");
  device.Bind(1, identity);
  if (!device.Step()) return Json();
  const int64_t id = device.Int(0);
  Json result{{"identity", identity},
              {"name", device.Text(1)},
              {"address", device.Text(2)},
              {"interface", device.Text(3)},
              {"firstSeen", IsoTime(device.Int(4))},
              {"lastSeen", IsoTime(device.Int(5))},
              {"answering", device.Int(6) != 0},
              {"record", Json::parse(device.Text(7), nullptr, false)}};
  Statement reaches(db_,
                    "SELECT address, port, interface, first_seen FROM reaches WHERE device = ?1 "
                    "ORDER BY first_seen");
  reaches.Bind(1, id);
  Json ways = Json::array();
  while (reaches.Step()) {
    ways.push_back(Json{{"address", reaches.Text(0)},
                        {"port", reaches.Int(1)},
                        {"interface", reaches.Text(2)},
                        {"firstSeen", IsoTime(reaches.Int(3))}});
  }
  result["reaches"] = ways;
  // Changes found in one round carry the same time, so the id settles their order, newest first.
  Statement changes(db_,
                    "SELECT time, member, before, after FROM member_changes WHERE device = ?1 "
                    "ORDER BY time DESC, id DESC");
  changes.Bind(1, id);
  Json history = Json::array();
  while (changes.Step()) {
    history.push_back(Json{{"time", IsoTime(changes.Int(0))},
                           {"member", changes.Text(1)},
                           {"before", changes.Text(2)},
                           {"after", changes.Text(3)}});
  }
  result["changes"] = history;
  Statement presence(db_,
                     "SELECT time, answering FROM presence WHERE device = ?1 "
                     "ORDER BY time DESC, id DESC");
  presence.Bind(1, id);
  Json events = Json::array();
  while (presence.Step()) {
    events.push_back(Json{{"time", IsoTime(presence.Int(0))}, {"answering", presence.Int(1) != 0}});
  }
  result["presence"] = events;
  // Configurations are found by identity, because RecordConfiguration stores them without a device
  // id.
  const std::string sql = std::string("SELECT ") + kConfigurationColumns +
                          " FROM configurations WHERE identity = ?1 ORDER BY time DESC, id DESC";
  Statement configurations(db_, sql.c_str());
  configurations.Bind(1, identity);
  Json made = Json::array();
  while (configurations.Step()) made.push_back(ConfigurationJson(configurations, 0));
  result["configurations"] = made;
  return result;
}

// The start time is inclusive. The limit applies after sorting, so when there are too many rows
// the oldest are left out.
Json Inventory::Configurations(int64_t sinceMs, int limit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string sql = std::string("SELECT ") + kConfigurationColumns +
                          " FROM configurations WHERE time >= ?1 ORDER BY time DESC, id DESC "
                          "LIMIT ?2";
  Statement query(db_, sql.c_str());
  query.Bind(1, sinceMs).Bind(2, limit);
  Json made = Json::array();
  while (query.Step()) made.push_back(ConfigurationJson(query, 0));
  return made;
}

// Answers from the copy in memory without a query, so reading the metrics does not touch the
// database.
std::vector<DeviceState> Inventory::States() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<DeviceState> states;
  states.reserve(known_.Devices().size());
  for (const auto& [identity, slot] : known_.Devices()) {
    states.push_back(DeviceState{identity, slot.entry.name, !slot.gone, slot.entry.lastSeenMs});
  }
  return states;
}

}  // namespace zrtool
