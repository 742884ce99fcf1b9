// libzrcomm-discovery.
//
// The change log: a record of every change attempted on a device, one JSON
// object per line, appended to a file that any program may read after (the
// tool's `zrcomm log`, the site service, an auditor's script).
//
// A line holds, in this order: "time" (UTC, ISO 8601 with milliseconds,
// 2026-12-25T14:03:07.123Z), "user" (login name), "program" ("send",
// "apply", "ui", "serve", "python" or the host program's own name),
// "interface" (the host interface the device answered on), "identity"
// (colon hex), "address" (the device's address before), "changes" (an
// array of {"member", "role", "before", "after"}, the values in the forms
// the tool's JSON uses: dotted quads, colon hex, strings, numbers),
// "outcome" (one of the ZrChangeOutcome words), "reason" (one line) and
// "unconfirmed" (the names of the members not confirmed, maybe none).
//
// The library writes nothing unless its caller opens a log: a closed
// ZrChangeLog takes every entry and drops it.
#ifndef ZRCOMM_CHANGE_LOG_H
#define ZRCOMM_CHANGE_LOG_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zrcomm/configure.h"
#include "zrcomm/discovery.h"
#include "zrcomm/export.h"
#include "zrcomm/status.h"

// One member of a change: its JSON values, as text ("\"198.18.1.3\"", "5").
struct ZrMemberChange {
  std::string member;  // "field07"
  std::string role;    // "address"; empty for a member without a role
  std::string beforeJson;
  std::string afterJson;
};

struct ZrChangeEntry {
  int64_t timeMs = 0;  // milliseconds since the epoch; 0: the time it is appended
  std::string user;    // empty: the login name of the process
  std::string program;
  std::string interfaceName;
  std::string identity;  // colon hex: 02:5a:c6:12:01:05
  std::string address;   // the device's address before the change
  std::vector<ZrMemberChange> changes;
  std::string outcome;  // a ZrChangeOutcomeWord
  std::string reason;   // one line; line breaks become spaces
  std::vector<std::string> unconfirmed;
};

// The log's words for what became of an attempt: "confirmed",
// "not-confirmed", "no-answer", "failed", "sent-not-confirmed", "refused"
// (a check refused it, nothing was sent) and "interrupted" (stopped by the
// user).
ZRCOMM_API const char* ZrChangeOutcomeWord(ZrConfigureOutcome outcome);

// The entry for a configuration of `device` with the members
// `changedFields` of `changes` (as given to ZrConfigure): each member
// before (the device's record) and after (asked for), the outcome and its
// reason, and the members not confirmed. The caller sets the time and user
// when they are not now and this process's.
ZRCOMM_API ZrChangeEntry ZrChangeEntryOf(const ZrDevice& device, const ZrCommRequest& changes,
                                         const std::vector<unsigned>& changedFields,
                                         const ZrConfigureResult& result,
                                         const std::string& program);

// A member's value in the log's form, as JSON text: the form of the
// record's JSON (ZrAppendMemberJson).
ZRCOMM_API std::string ZrMemberValueJson(const ZrFieldInfo& row, const unsigned char* member);

// "2026-12-25T14:03:07.123Z"
ZRCOMM_API std::string ZrUtcTimeText(int64_t msSinceEpoch);
ZRCOMM_API int64_t ZrNowMsSinceEpoch();

// The entry as its JSON line, without the line break.
ZRCOMM_API std::string ZrChangeLine(const ZrChangeEntry& entry);

// $XDG_STATE_HOME/zrcomm/changes.jsonl, or $HOME/.local/state/zrcomm/
// changes.jsonl when XDG_STATE_HOME is unset or not absolute; empty when
// neither variable gives a place.
ZRCOMM_API std::string ZrDefaultChangeLogPath();

class ZRCOMM_API ZrChangeLog {
 public:
  ZrChangeLog();
  ~ZrChangeLog();
  ZrChangeLog(const ZrChangeLog&) = delete;
  ZrChangeLog& operator=(const ZrChangeLog&) = delete;

  // Opens `path` for appending, creating it (mode 0600) and its missing
  // directories (mode 0700). An error names the path and the reason, and
  // the log stays closed.
  ZrStatus Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  const std::string& Path() const;

  // Appends the entry's line with one write, so that lines from several
  // programs never interleave. A closed log does nothing and succeeds.
  // Safe to call from several threads.
  ZrStatus Append(const ZrChangeEntry& entry);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

#endif  // ZRCOMM_CHANGE_LOG_H
