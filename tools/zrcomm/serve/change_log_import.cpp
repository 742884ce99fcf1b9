/*
 * Reads a bounded piece of a JSON-lines file, starting at the place the inventory remembers for
 * that path, and records each usable line as a configuration. The new place is stored only after
 * the lines are recorded, so an interrupted import reads lines again rather than losing them.
 */
#include "serve/change_log_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace zrtool {

namespace {

constexpr size_t kMostPerImport = 4 << 20;  // the rest waits for the next round

}  // namespace

std::string UserChangeLogPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return std::string(state) + "/zrcomm/changes.jsonl";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') {
    return std::string(home) + "/.local/state/zrcomm/changes.jsonl";
  }
  return "";
}

ImportResult ImportChangeLog(Inventory& inventory, const std::string& path) {
  ImportResult result;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat info {};
  fstat(fd, &info);
  int64_t inode = 0;
  int64_t offset = 0;
  inventory.ChangeLogPlace(path, &inode, &offset);
  // Another inode means the file was replaced, and an offset past the end means it was cut; both
  // start again at byte 0.
  if (inode != static_cast<int64_t>(info.st_ino) || offset > info.st_size) offset = 0;
  const size_t wanted =
      std::min(kMostPerImport, static_cast<size_t>(std::max<int64_t>(0, info.st_size - offset)));
  std::string bytes(wanted, '\0');
  const ssize_t got = wanted > 0 ? pread(fd, bytes.data(), wanted, offset) : 0;
  close(fd);
  if (got <= 0) return result;
  bytes.resize(static_cast<size_t>(got));
  const size_t end = bytes.rfind('\n');
  if (end == std::string::npos) return result;  // a line still being written
  size_t at = 0;
  while (at <= end) {
    const size_t newline = bytes.find('\n', at);
    const std::string line = bytes.substr(at, newline - at);
    at = newline + 1;
    if (line.empty()) continue;
    const Json entry = Json::parse(line, nullptr, false);
    if (!entry.is_object() || !entry.contains("time") || !entry.contains("identity")) {
      ++result.unreadable;
      continue;
    }
    // An entry that adds no row is not counted as imported.
    if (inventory.RecordConfiguration(entry, "change-log")) ++result.imported;
  }
  // The place moves just past the last newline: offset 100 with that newline at index 49 gives
  // 150. An unfinished line after it is read next time.
  inventory.SetChangeLogPlace(path, static_cast<int64_t>(info.st_ino),
                              offset + static_cast<int64_t>(end) + 1);
  return result;
}

}  // namespace zrtool
