/*
 * Runs the site service from start to stop. Service loads and checks the configuration and opens
 * the inventory; Run then gets the token, opens the reply port, binds the web server and lets the
 * session loop work. RoundDone follows each round: it records the answers, imports change logs,
 * prunes, updates the metrics and last carries out a reload that SIGHUP asked for. Errors at the
 * start are thrown to the caller, while a ToolError from the inventory during a round is logged
 * and the service goes on.
 */
#include "serve/site_service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zrcomm/carried_members.h>
#include <zrcomm/change_log.h>
#include <zrcomm/configure.h>
#include <zrcomm/hex.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/roles.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>

#include "base/errors.h"
#include "base/signals.h"
#include "display/device_rows.h"
#include "display/field_value.h"
#include "display/run_summary.h"
#include "serve/api_routes.h"
#include "serve/change_log_import.h"
#include "serve/conflicts.h"
#include "serve/inventory.h"
#include "serve/metrics.h"
#include "serve/serve_config.h"
#include "ui/access.h"
#include "ui/device_book.h"
#include "ui/session_loop.h"
#include "ui/web_server.h"

namespace zrtool {

namespace {

constexpr size_t kEventLinesPerRound = 10;  // then one line says how many more
constexpr int64_t kPruneEveryMs = 3600 * 1000;
constexpr int64_t kDayMs = 24 * 3600 * 1000;

// A signal handler may do very little; writing a variable of this type is allowed. Several signals
// before the flag is read make one reload.
volatile std::sig_atomic_t reloadRequested = 0;

void RequestReload(int) {
  reloadRequested = 1;
}

void Log(const std::string& line) {
  std::cerr << "zrcomm serve: " << line << "\n" << std::flush;
}

// "/var/lib/a.db" gives "/var/lib" and "a.db" gives ".". "/a.db" gives an empty text, which still
// makes a right path once "/token" is added.
std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The token of every start: kept in its file (mode 0600), made once.
std::string LoadOrMakeToken(const std::string& path) {
  std::ifstream in(path);
  std::string token;
  // Reads the first word only, so the line feed written below is not part of the token. A missing
  // file and an empty one both fail here.
  if (in >> token) {
    if (token.size() < 16) throw ToolError(path + ": the token is shorter than 16 characters");
    return token;
  }
  token = NewAccessToken();
  // O_EXCL refuses a file that exists, so one that is there but gave no token ends the start with
  // an error and is not overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::string line = token + "\n";
  if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    // Copied before close, which may change errno.
    const std::string why = std::strerror(errno);
    if (fd >= 0) close(fd);
    throw ToolError(path + ": cannot write the access token: " + why);
  }
  close(fd);
  return token;
}

Targets TargetsOf(const ServeConfig& config) {
  Targets targets;
  targets.interfaces = config.interfaces;
  return targets;
}

SessionTiming TimingOf(const ServeConfig& config) {
  SessionTiming timing;
  // The cast drops fractions of a millisecond: 2.5 s becomes 2500.
  timing.intervalMs = static_cast<int>(config.interval * 1000.0);
  timing.timeoutMs = static_cast<int>(config.timeout * 1000.0);
  return timing;
}

// Throws ToolError naming the file for an interface that is not there.
void CheckInterfaces(const ServeConfig& config, const std::string& file) {
  // Filled only to see whether ApplyTargets throws, then dropped.
  ZrDiscoveryOptions checked;
  try {
    ApplyTargets(TargetsOf(config), checked);
  } catch (const ToolError& error) {
    throw ToolError(file + ": interfaces: " + error.what());
  }
}

std::vector<std::string> ChangeLogsOf(const ServeConfig& config) {
  // A list that was given wins even when empty; this is how "none" turns the import off.
  if (config.changeLogsGiven) return config.changeLogs;
  // The system service reads only the logs it is given; a user's service
  // reads the user's own.
  if (std::getenv("STATE_DIRECTORY") != nullptr) return {};
  const std::string own = UserChangeLogPath();
  return own.empty() ? std::vector<std::string>{} : std::vector<std::string>{own};
}

// Members are built in the order declared, and inventory_ takes its path from config_, so config_
// has to stay above it.
class Service {
 public:
  Service(const ServeRequest& request, const Profile& profile);
  int Run();

 private:
  SeenDevice Seen(const ZrDevice& device) const;
  void RoundDone(const std::deque<ZrDevice>& devices, double seconds);
  void LogRound(const RoundReport& report);
  void Configured(const ZrChangeEntry& entry);
  void ImportChangeLogs();
  void Reload();

  const ServeRequest request_;
  // A reference: the caller's profile has to outlive the service.
  const Profile& profile_;
  std::string file_;  // the configuration file, for messages
  ServeConfig config_;
  Inventory inventory_;
  ServiceMetrics metrics_;
  // Null when the field table has no row for the name; Seen then leaves the name empty.
  const ZrFieldInfo* nameRow_ = nullptr;
  std::vector<ZrLocalAddress> locals_;
  // Zero makes the next round prune, if a retention is set.
  int64_t lastPruneMs_ = 0;
  // Points to a local of Run, which sets it before the rounds start; Reload, called from a
  // finished round, relies on that.
  SessionLoop* loop_ = nullptr;
};

// Used at the start and by Reload, so both check alike. The command line's overrides are applied
// again each time and still win over an edited file.
ServeConfig LoadChecked(const ServeRequest& request) {
  ServeConfig config = LoadServeConfig(request.configPath, request.overrides);
  CheckInterfaces(config, request.configPath.empty() ? kDefaultServeConfig : request.configPath);
  return config;
}

Service::Service(const ServeRequest& request, const Profile& profile)
    : request_(request),
      profile_(profile),
      file_(request.configPath.empty() ? kDefaultServeConfig : request.configPath),
      config_(LoadChecked(request)),
      inventory_(config_.database.empty() ? Inventory::DefaultPath() : config_.database),
      nameRow_(ZrFindField(kZrNameFieldId)) {}

SeenDevice Service::Seen(const ZrDevice& device) const {
  SeenDevice seen;
  seen.identity = ZrColonHex(device.identity);
  // Name and members are both taken from this one record, so they agree with each other.
  const ZrCommRequest record = device.Record();
  if (nameRow_ != nullptr) seen.name = MemberCellText(*nameRow_, nameRow_->In(record));
  seen.members = RecordJson(record, ZrMembersCarried(record));
  for (const ZrReach& reach : device.reaches) {
    seen.reaches.push_back(
        SeenReach{ZrAddressText(reach.address), reach.port, reach.interfaceName});
  }
  return seen;
}

void Service::LogRound(const RoundReport& report) {
  size_t lines = 0;
  size_t more = 0;
  const auto line = [&](const std::string& text) {
    // Counts every event but logs only the first ten: 13 events give ten lines and "and 3 more
    // events". The figures in brackets there cover the whole round, not just the rest.
    if (lines++ < kEventLinesPerRound) {
      Log(text);
    } else {
      ++more;
    }
  };
  for (const SeenDevice* device : report.appeared) {
    // front() on an empty list is undefined, so a device without a reach gets blank fields.
    const SeenReach first = device->reaches.empty() ? SeenReach{} : device->reaches.front();
    line("device " + device->identity + " appeared at " + first.address + " on " + first.interface +
         " (name " + device->name + ")");
  }
  for (const MemberChange& change : report.changed) {
    line("device " + change.identity + " changed: " + change.member + " " + change.before + " -> " +
         change.after);
  }
  for (const std::string& identity : report.stopped) {
    line("device " + identity + " stopped answering (no answer in " +
         std::to_string(config_.missed) + " rounds)");
  }
  for (const std::string& identity : report.back) line("device " + identity + " answers again");
  if (more > 0) {
    Log("and " + std::to_string(more) + " more events in this round (" +
        std::to_string(report.appeared.size()) + " appeared, " +
        std::to_string(report.changed.size()) + " member changes, " +
        std::to_string(report.stopped.size()) + " stopped, " + std::to_string(report.back.size()) +
        " answer again)");
  }
}

void Service::RoundDone(const std::deque<ZrDevice>& devices, double seconds) {
  std::vector<SeenDevice> seen;
  seen.reserve(devices.size());
  RoundFigures figures;
  figures.seconds = seconds;
  for (const ZrDevice& device : devices) {
    seen.push_back(Seen(device));
    figures.answers += device.answers;
  }
  // One time serves the whole round, for the sightings as well as for the limit of the pruning.
  const int64_t now = NowMs();
  // An error skips the inventory steps that remain, but the conflicts, the metrics and a reload
  // below still get their turn. When RecordRound itself fails, rows written and member changes
  // stay 0 in the figures.
  try {
    const RoundReport report = inventory_.RecordRound(seen, now, config_.missed);
    LogRound(report);
    figures.rowsWritten = report.rowsWritten;
    figures.memberChanges = static_cast<int64_t>(report.changed.size());
    ImportChangeLogs();
    if (config_.retentionDays > 0 && now - lastPruneMs_ >= kPruneEveryMs) {
      // Set before the call, so a Prune that throws is tried again after an hour, not at every
      // round.
      lastPruneMs_ = now;
      // kDayMs is 64 bits wide, and so is the product: 30 days are 2,592,000,000 ms, more than a
      // 32-bit int holds.
      const int64_t removed = inventory_.Prune(now - config_.retentionDays * kDayMs);
      if (removed > 0) {
        Log("forgot the history older than " + std::to_string(config_.retentionDays) + " days (" +
            std::to_string(removed) + (removed == 1 ? " row)" : " rows)"));
      }
    }
  } catch (const ToolError& error) {
    Log(std::string("this round is not in the inventory: ") + error.what());
  }
  const ConflictCount conflicts = CountConflicts(devices, locals_);
  figures.sharedAddresses = conflicts.sharedAddress;
  figures.outsideSubnet = conflicts.outsideSubnet;
  metrics_.RoundDone(figures);
  // Done after the round's work, so the settings do not change halfway through it. The flag is
  // cleared first: a signal that comes during Reload sets it again and is served after the next
  // round, where clearing it afterwards would lose it.
  if (reloadRequested != 0) {
    reloadRequested = 0;
    Reload();
  }
}

// Asks for the list of logs at every round, so a reload that changes it takes effect without more
// ado. Lines that cannot be read are counted and logged, and do not stop the import.
void Service::ImportChangeLogs() {
  for (const std::string& path : ChangeLogsOf(config_)) {
    const ImportResult imported = ImportChangeLog(inventory_, path);
    if (imported.imported > 0) {
      Log("imported " + std::to_string(imported.imported) + " changes from " + path);
    }
    if (imported.unreadable > 0) {
      Log(path + ": skipped " + std::to_string(imported.unreadable) +
          " lines that are no change-log entry");
    }
  }
}

void Service::Configured(const ZrChangeEntry& entry) {
  // In the change log's own form, as an imported line is.
  const Json line = Json::parse(ZrChangeLine(entry), nullptr, false);
  // The configuration has already been tried by now, so it is counted and logged even when the
  // inventory cannot take it.
  try {
    inventory_.RecordConfiguration(line, "serve");
  } catch (const ToolError& error) {
    Log(std::string("a configuration is not in the inventory: ") + error.what());
  }
  metrics_.Configured(entry.outcome);
  Log("configured device " + entry.identity + " for " + line.value("user", "") + ": " +
      entry.outcome + (entry.reason.empty() ? "" : " (" + entry.reason + ")"));
}

void Service::Reload() {
  // Loaded and checked as a whole before a field of config_ changes, so an error leaves the
  // running settings as they were.
  ServeConfig fresh;
  try {
    fresh = LoadChecked(request_);
  } catch (const ToolError& error) {
    Log(std::string(error.what()) + "; the configuration in use stays");
    return;
  }
  // These are used only while starting. config_ keeps their old values, so the notice comes at
  // each reload until a restart or until the file agrees again.
  if (fresh.listen != config_.listen || fresh.database != config_.database ||
      fresh.tokenFile != config_.tokenFile || fresh.hostNames != config_.hostNames ||
      fresh.metricsWithoutToken != config_.metricsWithoutToken ||
      fresh.replyPort != config_.replyPort) {
    Log("listen, host_names, database, token_file, metrics_without_token and reply_port take "
        "effect at the next start");
  }
  config_.interfaces = fresh.interfaces;
  config_.interval = fresh.interval;
  config_.timeout = fresh.timeout;
  config_.missed = fresh.missed;
  config_.retentionDays = fresh.retentionDays;
  config_.changeLogs = fresh.changeLogs;
  config_.changeLogsGiven = fresh.changeLogsGiven;
  // Lets the next round prune at once, so that a shorter retention does not wait up to an hour.
  lastPruneMs_ = 0;
  // The loop was given its targets and timing when it was built, so the new config_ alone would
  // not reach it.
  loop_->SetRounds(TargetsOf(config_), TimingOf(config_));
  // Only for the conflict count: the rounds report an interface they cannot
  // use, and the count goes on without the host's addresses.
  static_cast<void>(ZrSelectInterfaces(config_.interfaces, &locals_));
  Log("reloaded " + file_);
}

int Service::Run() {
  std::string address;
  int httpPort = 0;
  const size_t colon = config_.listen.rfind(':');
  address = config_.listen.substr(0, colon);
  httpPort = std::atoi(config_.listen.c_str() + colon + 1);
  const std::string tokenPath =
      config_.tokenFile.empty() ? Directory(inventory_.Path()) + "/token" : config_.tokenFile;
  const std::string token = LoadOrMakeToken(tokenPath);
  // Only for the conflict count: the rounds report an interface they cannot
  // use, and the count goes on without the host's addresses.
  static_cast<void>(ZrSelectInterfaces(config_.interfaces, &locals_));

  ZrEndpointOptions bound;
  bound.port = config_.replyPort;
  ZrEndpoint endpoint;
  if (const ZrStatus opened = endpoint.Open(bound); !opened) throw ToolError(opened.reason);

  ZrRoundLimits kept;
  kept.goneAfter = config_.missed;
  kept.forgetAfter = kBookForgetAfter;
  DeviceBook book(profile_, ChooseColumns(profile_, "", false), kept);
  SessionHooks hooks;
  // The hooks capture this; the loop that holds them is a local of Run and so ends before the
  // service does.
  hooks.roundDone = [this](const std::deque<ZrDevice>& devices, double seconds) {
    RoundDone(devices, seconds);
  };
  hooks.ignored = [this](const ZrArrival& arrival, const std::string& why) {
    metrics_.Ignored(IgnoredReason(arrival, why));
  };
  hooks.program = "serve";
  hooks.configured = [this](const ZrChangeEntry& entry) { Configured(entry); };
  // The inventory is the service's record of what it changed.
  ZrChangeLog noFile;
  SessionLoop loop(endpoint, book, TargetsOf(config_), TimingOf(config_), noFile, std::move(hooks));
  loop_ = &loop;
  const PacketLog noCapture;  // the service keeps no capture of its traffic
  WebServer server(book, loop, profile_, noCapture);
  WebExtras extras;
  extras.token = token;
  extras.hostNames = config_.hostNames;
  if (config_.metricsWithoutToken) extras.openPaths.push_back("/metrics");
  const ApiParts parts{inventory_, metrics_, book, loop, profile_};
  extras.routes = [parts](httplib::Server& routes) { AddApiRoutes(routes, parts); };
  server.Extend(std::move(extras));
  // Bound before the address is logged or printed, so an address that cannot be used does not get
  // announced first.
  server.Bind(address, httpPort);

  Log("inventory " + inventory_.Path() + ", " + std::to_string(inventory_.States().size()) +
      " devices known");
  if (address != "127.0.0.1") {
    Log("warning: listening on " + address +
        ", not on 127.0.0.1: anyone who can reach that address and has the token can "
        "reconfigure devices");
  }
  Log("open " + server.Url() + " (the token is in " + tokenPath + ")");
  // The log goes to standard error and the address alone to standard output, where a program that
  // started the service can read it; endl flushes it even into a pipe.
  std::cout << server.Url() << std::endl;

  StopOnSignals();
  // By default SIGHUP would end the process. Here it only sets the flag that RoundDone reads, so a
  // reload waits for the next round to finish.
  struct sigaction action {};
  action.sa_handler = RequestReload;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the serving threads' calls go on; the round reads the flag
  sigaction(SIGHUP, &action, nullptr);

  server.ServeDuring([&loop] { loop.Run(); });
  Log("stopped");
  return ExitStatusAfterStop(kExitOk);
}

}  // namespace

int RunSiteService(const ServeRequest& request, const Profile& profile) {
  Service service(request, profile);
  return service.Run();
}

}  // namespace zrtool
