// The change log: entries made from configuration results, written as JSON
// lines with one append each.
#include "zrcomm/change_log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "member_role_names.h"
#include "zrcomm/hex.h"
#include "zrcomm/json_writer.h"
#include "zrcomm/record_json.h"

namespace {

// Turns the result of a configuration run into an entry, renders the entry as one line of JSON and
// appends that line to a file. ZrChangeEntryOf gathers what was changed and what stayed
// unconfirmed, ZrChangeLine fills in the time and user left unset, and Append hands the finished
// line to a single write call. The file descriptor is the state that Open, Close and Append share:
// until Open succeeds, Append writes nothing and still reports success.
constexpr const char* kLogDirectory = "zrcomm";
constexpr const char* kLogFile = "changes.jsonl";

ZrStatus SystemError(const std::string& what, int error) {
  return ZrStatus::Error(ZrErrc::kSystem, what + ": " + std::strerror(error), error);
}

// A JSON string, as every string of the layer's JSON is written.
std::string Quoted(const std::string& text) {
  std::string out;
  ZrAppendJsonString(&out, text);
  return out;
}

// Each line break becomes a space, so "a\r\nb" turns into "a", two spaces and "b", and the length
// stays the same.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// A size above 1 means something already follows the bracket, which is when a comma is due; an
// empty list gives "[]".
std::string QuotedList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const std::string& text : texts) out += (out.size() > 1 ? "," : "") + Quoted(text);
  return out + "]";
}

// Tries the login name of the session first, then the password database entry of the real user id,
// and last the bare number, such as "uid 1000". A process without a terminal usually gets past the
// first step.
std::string LoginName() {
  char name[256] = {};
  if (getlogin_r(name, sizeof name) == 0 && name[0] != 0) return name;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when the user has no entry, and then leaves the result pointer null,
  // so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(getuid());
}

// Makes every missing directory of `path`'s parent.
ZrStatus MakeParents(const std::string& path) {
  // The search starts at index 1 so that the leading slash of an absolute path does not yield an
  // empty name. For "/a/b/c" it makes "/a" and then "/a/b"; the last component is left to Open.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    // EEXIST is the usual case and not an error. If the existing name is no directory, the next
    // mkdir or the open of the file fails instead.
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
      return SystemError("cannot make the directory " + directory, errno);
    }
  }
  return ZrStatus::Ok();
}

}  // namespace

const char* ZrChangeOutcomeWord(ZrConfigureOutcome outcome) {
  switch (outcome) {
    case ZrConfigureOutcome::kConfirmed:
      return "confirmed";
    case ZrConfigureOutcome::kNotConfirmed:
      return "not-confirmed";
    case ZrConfigureOutcome::kNoAnswer:
      return "no-answer";
    case ZrConfigureOutcome::kFailed:
      return "failed";
    case ZrConfigureOutcome::kSentNotConfirmed:
      return "sent-not-confirmed";
    case ZrConfigureOutcome::kRefused:
      return "refused";
    case ZrConfigureOutcome::kInterrupted:
      return "interrupted";
  }
  return "failed";
}

// The result is finished JSON, so ZrChangeLine inserts it without quoting it again.
std::string ZrMemberValueJson(const ZrFieldInfo& row, const unsigned char* member) {
  std::string out;
  ZrAppendMemberJson(&out, row, member);
  return out;
}

// The values before come from the discovered record and those after from the caller's changes, not
// from the device's answer. Time and user are not set here.
ZrChangeEntry ZrChangeEntryOf(const ZrDevice& device, const ZrCommRequest& changes,
                              const std::vector<unsigned>& changedFields,
                              const ZrConfigureResult& result, const std::string& program) {
  ZrChangeEntry entry;
  entry.program = program;
  entry.identity = ZrColonHex(device.identity);
  if (!device.reaches.empty()) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &device.reaches.front().address, text, sizeof text);
    entry.address = text;
    entry.interfaceName = device.reaches.front().interfaceName;
  }
  // With these other outcomes no final comparison settles the matter, so each change listed counts
  // as unconfirmed and the two lists of the result are passed over below.
  const bool allUnconfirmed = result.outcome != ZrConfigureOutcome::kConfirmed &&
                              result.outcome != ZrConfigureOutcome::kNotConfirmed;
  const ZrCommRequest before = device.Record();
  for (unsigned id : changedFields) {
    const ZrFieldInfo* row = ZrFindField(id);
    // Values are read out of whole request records, so ids that are unknown, have no member or
    // belong to a channel are left out of the entry.
    if (row == nullptr || row->member == nullptr || row->scope != ZrFieldScope::kRequest) continue;
    entry.changes.push_back(ZrMemberChange{row->member, zrcomm::discovery::RoleName(row->id),
                                           ZrMemberValueJson(*row, row->In(before)),
                                           ZrMemberValueJson(*row, row->In(changes))});
    if (allUnconfirmed) entry.unconfirmed.push_back(row->member);
  }
  // These are the members that the device's last answer held with other values; they can include
  // members the caller did not change.
  for (const ZrFieldInfo* row : result.differing) {
    if (!allUnconfirmed && row != nullptr && row->member != nullptr)
      entry.unconfirmed.push_back(row->member);
  }
  // Members changed that no answer can show (field38 named with a value).
  for (const ZrFieldInfo* row : result.unconfirmed) {
    if (allUnconfirmed || !result.settingSent || row == nullptr || row->member == nullptr) continue;
    // The result lists each setting member that the information body lacks, changed or not; only
    // the changed ones belong in the entry.
    if (std::find(changedFields.begin(), changedFields.end(), row->id) == changedFields.end()) {
      continue;
    }
    if (std::find(entry.unconfirmed.begin(), entry.unconfirmed.end(), row->member) ==
        entry.unconfirmed.end()) {
      entry.unconfirmed.push_back(row->member);
    }
  }
  entry.outcome = ZrChangeOutcomeWord(result.outcome);
  // The status text takes precedence; the sentence about attempts is used only for a confirmed
  // result that has none.
  if (!result.status.reason.empty()) {
    entry.reason = result.status.reason;
  } else if (result.outcome == ZrConfigureOutcome::kConfirmed) {
    entry.reason = "the device answered with every member as sent, after " +
                   std::to_string(result.attempts) +
                   (result.attempts == 1 ? " attempt" : " attempts");
  }
  return entry;
}

// Splits the count into whole seconds and a rest: 1500 gives "1970-01-01T00:00:01.500Z".
std::string ZrUtcTimeText(int64_t msSinceEpoch) {
  const time_t seconds = static_cast<time_t>(msSinceEpoch / 1000);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];  // room for any int the fields could hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(msSinceEpoch % 1000));
  return text;
}

// Uses the wall clock, since the log needs calendar time. Nanoseconds are cut, not rounded: 2 s
// and 345678901 ns give 2345.
int64_t ZrNowMsSinceEpoch() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A time of 0 stands for now and an empty user for the current login name, both looked up when the
// line is made. The line has no newline at its end; Append adds it.
std::string ZrChangeLine(const ZrChangeEntry& entry) {
  std::string changes = "[";
  for (const ZrMemberChange& change : entry.changes) {
    if (changes.size() > 1) changes += ",";
    changes += "{\"member\":" + Quoted(change.member) + ",\"role\":" + Quoted(change.role) +
               ",\"before\":" + change.beforeJson + ",\"after\":" + change.afterJson + "}";
  }
  changes += "]";
  return "{\"time\":" +
         Quoted(ZrUtcTimeText(entry.timeMs != 0 ? entry.timeMs : ZrNowMsSinceEpoch())) +
         ",\"user\":" + Quoted(entry.user.empty() ? LoginName() : entry.user) +
         ",\"program\":" + Quoted(entry.program) + ",\"interface\":" + Quoted(entry.interfaceName) +
         ",\"identity\":" + Quoted(entry.identity) + ",\"address\":" + Quoted(entry.address) +
         ",\"changes\":" + changes + ",\"outcome\":" + Quoted(entry.outcome) +
         ",\"reason\":" + Quoted(OneLine(entry.reason)) +
         ",\"unconfirmed\":" + QuotedList(entry.unconfirmed) + "}";
}

// Relative values in either variable are ignored. With neither usable the path is empty, which
// Open refuses.
std::string ZrDefaultChangeLogPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    return std::string(state) + "/" + kLogDirectory + "/" + kLogFile;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state/" + kLogDirectory + "/" + kLogFile;
  }
  return std::string();
}

struct ZrChangeLog::Impl {
  int fd = -1;
  std::string path;
};

ZrChangeLog::ZrChangeLog() : impl_(std::make_unique<Impl>()) {}

ZrChangeLog::~ZrChangeLog() {
  Close();
}

bool ZrChangeLog::IsOpen() const {
  return impl_->fd >= 0;
}

const std::string& ZrChangeLog::Path() const {
  return impl_->path;
}

// The earlier file is closed first, so a failed Open leaves the log closed.
ZrStatus ZrChangeLog::Open(const std::string& path) {
  Close();
  if (path.empty()) {
    return ZrStatus::Error(ZrErrc::kInvalidArgument, "the change log has no path");
  }
  if (ZrStatus made = MakeParents(path); !made) return made;
  // O_APPEND puts each write at the current end of the file, even when other processes append to
  // it too. The mode counts only when the file is created.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return SystemError("cannot open the change log " + path, errno);
  impl_->fd = fd;
  impl_->path = path;
  return ZrStatus::Ok();
}

// May be called repeatedly: the descriptor is reset to -1, so it is closed once. The path is kept.
void ZrChangeLog::Close() {
  if (impl_->fd >= 0) close(impl_->fd);
  impl_->fd = -1;
}

ZrStatus ZrChangeLog::Append(const ZrChangeEntry& entry) {
  if (impl_->fd < 0) return ZrStatus::Ok();
  // The newline joins the text before the write, so that no other writer's line can come between
  // them.
  const std::string line = ZrChangeLine(entry) + "\n";
  ssize_t written = -1;
  do {
    written = write(impl_->fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return SystemError("cannot append to the change log " + impl_->path, errno);
  // A short write is reported and not continued; the part already written stays in the file.
  if (static_cast<size_t>(written) != line.size()) {
    return ZrStatus::Error(ZrErrc::kSystem, "the change log " + impl_->path + " took only " +
                                                std::to_string(written) + " of " +
                                                std::to_string(line.size()) + " bytes");
  }
  return ZrStatus::Ok();
}
