/*
 * Turns "key = value" lines into a ServeConfig. One table maps each key to a function that checks
 * and stores its value, and both the file's lines and the overrides reach it through ApplySetting,
 * which puts the place and the key in front of a checker's message. LoadServeConfig applies the
 * file over the defaults and the overrides over the file, and compares timeout with interval only
 * at the end, since the two may come from different places.
 */
#include "serve/serve_config.h"

#include <zrcomm/interfaces.h>
#include <zrcomm/limits.h>
#include <zrcomm/rounds.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "base/errors.h"
#include "base/seconds.h"

namespace zrtool {

namespace {

// The carriage return counts as blank, so a file with CRLF line ends reads the same.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> List(const std::string& value) {
  std::vector<std::string> items;
  std::string item;
  // The added comma ends the last item, so nothing is left over after the loop. Empty items are
  // dropped: "eth0, eth1,," gives eth0 and eth1.
  for (const char c : value + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

double Seconds(const std::string& value) {
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  // strtod stops at the first character it cannot use, so "10s" leaves end on the s and is
  // refused. An empty text leaves end on the terminator and needs its own test.
  if (value.empty() || *end != 0 || !SecondsInRange(seconds)) {
    throw ToolError("'" + value + "' is not a number of seconds above 0 and at most " +
                    MostSecondsText());
  }
  return seconds;
}

int Whole(const std::string& value, int low, int high) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would refuse a good number.
  errno = 0;
  const long number = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != 0 || errno != 0 || number < low || number > high) {
    throw ToolError("'" + value + "' is not a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high));
  }
  return static_cast<int>(number);
}

bool YesNo(const std::string& value) {
  if (value == "yes" || value == "true" || value == "on") return true;
  if (value == "no" || value == "false" || value == "off") return false;
  throw ToolError("'" + value + "' is neither yes nor no");
}

std::string AbsolutePath(const std::string& value) {
  if (value.empty() || value[0] != '/') throw ToolError("'" + value + "' is not an absolute path");
  return value;
}

void CheckListen(const std::string& value) {
  const size_t colon = value.rfind(':');
  in_addr parsed{};
  if (colon == std::string::npos || !ZrParseAddress(value.substr(0, colon), &parsed)) {
    throw ToolError("'" + value + "' is not ADDR:PORT, such as 127.0.0.1:8720");
  }
  // Called for its check alone; the number is dropped. Port 0 passes.
  Whole(value.substr(colon + 1), 0, 65535);
}

using Setter = std::function<void(ServeConfig&, const std::string&)>;

const std::map<std::string, Setter>& Setters() {
  static const std::map<std::string, Setter> setters{
      {"interfaces", [](ServeConfig& c, const std::string& v) { c.interfaces = List(v); }},
      {"interval", [](ServeConfig& c, const std::string& v) { c.interval = Seconds(v); }},
      {"timeout", [](ServeConfig& c, const std::string& v) { c.timeout = Seconds(v); }},
      {"missed",
       [](ServeConfig& c, const std::string& v) { c.missed = Whole(v, 1, kZrMaxGoneAfter); }},
      {"listen",
       [](ServeConfig& c, const std::string& v) {
         // Checked before it is stored, so a bad value leaves the old one in place.
         CheckListen(v);
         c.listen = v;
       }},
      {"host_names", [](ServeConfig& c, const std::string& v) { c.hostNames = List(v); }},
      {"database", [](ServeConfig& c, const std::string& v) { c.database = AbsolutePath(v); }},
      {"token_file", [](ServeConfig& c, const std::string& v) { c.tokenFile = AbsolutePath(v); }},
      {"change_logs",
       [](ServeConfig& c, const std::string& v) {
         // A later setting replaces the list, it does not add to it. The flag tells "none" from a
         // key that was not given, as both leave the list empty.
         c.changeLogs.clear();
         c.changeLogsGiven = true;
         if (v == "none") return;
         for (const std::string& path : List(v)) c.changeLogs.push_back(AbsolutePath(path));
       }},
      {"retention_days",
       [](ServeConfig& c, const std::string& v) { c.retentionDays = Whole(v, 0, 36500); }},
      {"metrics_without_token",
       [](ServeConfig& c, const std::string& v) { c.metricsWithoutToken = YesNo(v); }},
      {"reply_port",
       [](ServeConfig& c, const std::string& v) {
         c.replyPort = Whole(v, kZrPorts.least, kZrPorts.most);
       }},
  };
  return setters;
}

std::string KnownKeys() {
  std::string keys;
  for (const auto& [key, setter] : Setters()) keys += (keys.empty() ? "" : ", ") + key;
  return keys;
}

}  // namespace

void ApplySetting(ServeConfig& config, const std::string& line, const std::string& where) {
  // The first equals sign divides, so a value may contain others.
  const size_t equals = line.find('=');
  if (equals == std::string::npos) {
    throw ToolError(where + ": '" + Trim(line) + "' is not KEY = VALUE");
  }
  const std::string key = Trim(line.substr(0, equals));
  const std::string value = Trim(line.substr(equals + 1));
  const auto found = Setters().find(key);
  if (found == Setters().end()) {
    throw ToolError(where + ": unknown key '" + key + "' (the keys: " + KnownKeys() + ")");
  }
  try {
    found->second(config, value);
  } catch (const ToolError& error) {
    throw ToolError(where + ": " + key + ": " + error.what());
  }
}

ServeConfig LoadServeConfig(const std::string& path, const std::vector<std::string>& overrides) {
  ServeConfig config;
  const std::string file = path.empty() ? kDefaultServeConfig : path;
  std::ifstream in(file);
  // Only a file named by the caller has to exist. Without the default file the loop below reads
  // nothing and the defaults stand.
  if (!in && !path.empty()) {
    throw ToolError(file + ": cannot read the configuration: " + std::strerror(errno));
  }
  std::set<std::string> given;
  std::string line;
  for (int number = 1; in && std::getline(in, line); ++number) {
    // Everything from the first # on is cut, even inside a value.
    const std::string content = Trim(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    const std::string where = file + ":" + std::to_string(number);
    const std::string key = Trim(content.substr(0, content.find('=')));
    ApplySetting(config, content, where);
    // Only the file's keys are remembered, so an override may repeat one. The second value has
    // been applied by now, but the throw abandons the whole config.
    if (!given.insert(key).second) throw ToolError(where + ": '" + key + "' is given twice");
  }
  for (const std::string& setting : overrides) ApplySetting(config, setting, "--set " + setting);
  // Equal values pass. Setting interval to 1 alone fails, because timeout keeps its default of 2.
  if (config.timeout > config.interval) {
    throw ToolError(file + ": timeout (" + std::to_string(config.timeout) +
                    " s) must not be longer than interval (" + std::to_string(config.interval) +
                    " s)");
  }
  return config;
}

}  // namespace zrtool
