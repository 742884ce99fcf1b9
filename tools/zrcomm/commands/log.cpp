// zrcomm log: the change log that send, apply and ui append to, as a table
// or as its JSON lines, filtered by device and by time.
#include <zrcomm/change_log.h>

#include <cctype>
#include <fstream>
#include <iostream>

#include "cli/change_log_option.h"
#include "cli/cli.h"
#include "display/table.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

// Filled in by the parser and read by RunLog. An empty identity, since or until means that this
// filter is not applied, so a plain run shows the whole log.
struct LogOptions {
  ChangeLogChoice log;
  std::string identity;
  std::string since;
  std::string until;
  bool json = false;
};

// Gives a string without its JSON quotes and anything else as JSON text: "lab-3" becomes lab-3, 7
// becomes 7 and a null becomes the word null.
std::string Shown(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Gives an empty text for a key that is absent or holds something other than a string, so an
// incomplete entry leaves a blank cell instead of ending the run. The contains test has to come
// first, because [] on a const object requires the key to exist.
std::string Text(const Json& entry, const char* key) {
  return entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : "";
}

// "field07 198.18.1.3 -> 198.18.1.50, field11 sim-3 -> lab-3"
std::string ChangesText(const Json& entry) {
  std::string text;
  // An entry without a list of changes is still shown, with this cell blank.
  if (!entry.contains("changes") || !entry["changes"].is_array()) return text;
  for (const Json& change : entry["changes"]) {
    if (!change.is_object()) continue;
    const std::string role = Text(change, "role");
    // The role is preferred as the name, with the member's name as the fallback. A side that is
    // missing becomes a null and is shown as the word null, so the arrow has text at both ends.
    text += (text.empty() ? "" : ", ") + (role.empty() ? Text(change, "member") : role) + " " +
            Shown(change.value("before", Json())) + " -> " + Shown(change.value("after", Json()));
  }
  return text;
}

// The identity as given (colon hex or plain hex), in colon hex.
std::string ColonIdentity(const std::string& text) {
  std::string digits;
  for (char c : text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    if (c != ':') digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string colon;
  for (size_t i = 0; i < digits.size(); i += 2) {
    // Regroups the digits in pairs: 025AC6120105 was reduced to 025ac6120105 and becomes
    // 02:5a:c6:12:01:05. At an odd length substr stops at the end, so the last group has one
    // digit.
    colon += (colon.empty() ? "" : ":") + digits.substr(i, 2);
  }
  return colon;
}

// An entry has to pass each filter that is set. The identity is compared as exact text, which is
// why the user's spelling is first brought into lower case colon form, while the entry's is taken
// as stored.
bool Wanted(const LogOptions& options, const Json& entry) {
  const std::string time = Text(entry, "time");
  if (!options.identity.empty() && Text(entry, "identity") != ColonIdentity(options.identity))
    return false;
  // The times are all UTC in one fixed form, so that text order is time
  // order and a prefix (2026-12-25, 2026-12-25T14) stands for its start.
  if (!options.since.empty() && time < options.since) return false;
  // The start is inclusive and the end exclusive. A longer text sorts after its own prefix, so
  // 2026-12-25T08:00 is kept by --since 2026-12-25 and dropped by --until 2026-12-25.
  if (!options.until.empty() && time >= options.until) return false;
  return true;
}

// Reads the log line by line in the order written. JSON entries go out as they are read, while
// table rows are collected and printed at the end.
int RunLog(const LogOptions& options) {
  if (options.log.off) throw UsageError("--no-log leaves no change log to show");
  const std::string path = ChangeLogPath(options.log);
  std::ifstream file(path);
  if (!file) {
    std::cerr << "zrcomm log: no change recorded in " << path << " (the file is not there)\n";
    return kExitOk;
  }
  Table table(
      {"time", "user", "program", "interface", "identity", "address", "changes", "outcome"});
  size_t shown = 0;
  size_t number = 0;
  for (std::string line; std::getline(file, line);) {
    // Counted before the tests below, so that a warning gives the line's real position in the
    // file, with blank and filtered lines included.
    ++number;
    if (line.empty()) continue;
    // The last argument turns parse exceptions off. Malformed text then yields a discarded value,
    // which is no object, so it takes the same path as valid JSON that is no entry, and one broken
    // line does not end the listing.
    const Json entry = Json::parse(line, nullptr, false);
    if (!entry.is_object() || !entry.contains("time")) {
      std::cerr << "zrcomm log: " << path << " line " << number
                << " is not a change entry; skipped\n";
      continue;
    }
    if (!Wanted(options, entry)) continue;
    ++shown;
    if (options.json) {
      std::cout << JsonText(entry) << "\n";
      continue;
    }
    table.AddRow({Text(entry, "time"), Text(entry, "user"), Text(entry, "program"),
                  Text(entry, "interface"), Text(entry, "identity"), Text(entry, "address"),
                  ChangesText(entry), Text(entry, "outcome")});
  }
  // Skipped when nothing matched, so that no bare heading is printed; the summary on standard
  // error then tells that 0 changes were found.
  if (!options.json && shown > 0) table.Print(std::cout);
  std::cerr << "zrcomm log: " << shown << (shown == 1 ? " change" : " changes") << " of " << path
            << "\n";
  return kExitOk;
}

}  // namespace

void AddLogCommand(CLI::App& app, Command& selected) {
  // Static so that the members outlive this function: the parser fills them in later, and the
  // stored command reads them without a capture.
  static LogOptions options;
  CLI::App* command =
      app.add_subcommand("log",
                         "Show the change log: every change sent to a device, by whom, "
                         "from what to what, and what came of it");
  command
      ->add_option("--log", options.log.path,
                   "The change log to read (default: $XDG_STATE_HOME/zrcomm/changes.jsonl)")
      ->type_name("FILE");
  command
      ->add_option("--id", options.identity,
                   "Only the changes of the device with this identity (02:5a:c6:12:01:05)")
      ->type_name("IDENTITY");
  // Both times are kept as plain text with no check of their form, since Wanted compares them as
  // text and a prefix has to be allowed.
  command
      ->add_option("--since", options.since,
                   "Only changes at or after this UTC time, ISO 8601 or a prefix of it "
                   "(2026-12-25, 2026-12-25T14:00)")
      ->type_name("TIME");
  command->add_option("--until", options.until, "Only changes before this UTC time, as --since")
      ->type_name("TIME");
  command->add_flag("-j,--json", options.json,
                    "The entries as they are stored: one JSON object per line");
  SetFooter(*command,
            "Each line of the change log is one change attempted by zrcomm send, apply or ui "
            "(or by a program of the library): the UTC time, the user, the program, the host "
            "interface, the device's identity and address before, each member before -> after, "
            "the outcome (confirmed, not-confirmed, sent-not-confirmed, no-answer, refused, "
            "failed, interrupted), the reason and the members not confirmed. The table shows "
            "them in the order written; --json prints the lines themselves. A line that is not "
            "an entry is skipped with a warning. Exit status 0 also when the log is empty or "
            "not there yet.");
  command->callback([&selected] { selected = [] { return RunLog(options); }; });
}

}  // namespace zrtool
