// The site service's settings: read from /etc/zrcomm/serve.conf (or the
// file given), lines of "key = value" with # comments, then the command
// line's --set KEY=VALUE, each checked by the same rule. An unknown key, a
// key given twice or a bad value is an error naming the file, the line and
// what is wrong.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_SERVE_CONFIG_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_SERVE_CONFIG_H

#include <zrcomm/roles.h>

#include <string>
#include <vector>

namespace zrtool {

constexpr const char* kDefaultServeConfig = "/etc/zrcomm/serve.conf";

struct ServeConfig {
  std::vector<std::string> interfaces;  // empty: every interface that can broadcast
  double interval = 10.0;               // seconds from one round to the next
  double timeout = 2.0;                 // seconds a round collects answers
  int missed = 3;                       // rounds without an answer before "not answering"
  std::string listen = "127.0.0.1:8720";
  std::vector<std::string> hostNames;   // more Host names that reach the service
  std::string database;                 // empty: Inventory::DefaultPath()
  std::string tokenFile;                // empty: "token" beside the database
  std::vector<std::string> changeLogs;  // change logs to import; "none": none
  bool changeLogsGiven = false;
  int retentionDays = 0;  // 0: keep history for ever
  bool metricsWithoutToken = false;
  int replyPort = kZrHostPort;
};

// One "key = value" (or "key=value"); throws ToolError "WHERE: ..." for a
// key that is unknown or a bad value.
void ApplySetting(ServeConfig& config, const std::string& line, const std::string& where);

// The file's settings over the defaults, then each of `overrides`
// ("key=value"). `path` empty: the default file when it exists. Throws
// ToolError naming the file and line.
ServeConfig LoadServeConfig(const std::string& path, const std::vector<std::string>& overrides);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_SERVE_CONFIG_H
