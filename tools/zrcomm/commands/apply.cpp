// zrcomm apply: a plan of changes for many devices from a CSV file. The
// plan is read and checked whole, its devices found, a preview shown (each
// member old -> new, and what the checks found); then, confirmed by the
// user or by --yes, each device is configured with the library's
// read-modify-write and confirmation, and a report ends it.
#include <unistd.h>
#include <zrcomm/change_log.h>
#include <zrcomm/configure_many.h>
#include <zrcomm/conflicts.h>
#include <zrcomm/discovery.h>
#include <zrcomm/hex.h>
#include <zrcomm/roles.h>
#include <zrcomm/setting_check.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "base/event_loop.h"
#include "base/signals.h"
#include "base/targets.h"
#include "cli/change_log_option.h"
#include "cli/cli.h"
#include "display/table.h"
#include "records/plan_csv.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

constexpr const char* kName = "zrcomm apply";

// The parser fills these fields; the values here are the defaults, some of which the help prints.
struct ApplyOptions {
  std::string plan;
  Targets targets;
  int port = kZrHostPort;
  double timeout = 3.0;
  bool yes = false;
  bool dryRun = false;
  bool json = false;
  bool force = false;
  bool sendUnread = false;
  ChangeLogChoice log;
};

// A row of the plan with its device found.
struct Step {
  // Points into the plan's rows, so the plan must outlive the steps and its rows must not be moved
  // or changed meanwhile.
  const PlanRow* row = nullptr;
  ZrPlannedChange change;
  // Reasons against this change, added by the plan checks; empty means that the step may be sent.
  std::vector<std::string> findings;
};

// Used for faults of reading and of finding devices alike. It writes to standard error, so
// standard output stays free for the preview and the results.
void PrintFaults(const std::string& source, const std::vector<PlanFault>& faults) {
  std::cerr << kName << ": " << source << ": " << faults.size()
            << (faults.size() == 1 ? " fault" : " faults") << "; nothing was sent\n";
  Table table({"row", "column", "value", "problem"});
  for (const PlanFault& fault : faults) {
    table.AddRow({fault.line > 0 ? std::to_string(fault.line) : "-",
                  fault.column.empty() ? "-" : fault.column,
                  fault.value.empty() ? "-" : fault.value, fault.problem});
  }
  table.Print(std::cerr);
}

// A file that cannot be opened throws; faults in the content come back inside the plan, where the
// caller must look for them.
Plan Read(const ApplyOptions& options) {
  if (options.plan == "-") return ReadPlan(std::cin);
  std::ifstream file(options.plan);
  if (!file) throw ToolError("cannot read the plan " + options.plan);
  return ReadPlan(file);
}

// The devices that answered, by what the rows name them by.
std::deque<ZrDevice> Discover(ZrEndpoint& endpoint, const ApplyOptions& options, const Plan& plan) {
  ZrDiscoveryOptions search;
  ApplyTargets(options.targets, search);
  // Rounded, not cut off: 2.5 seconds gives 2500 ms, and a product just below a whole number does
  // not lose a millisecond.
  search.timeoutMs = static_cast<int>(std::lround(options.timeout * 1000.0));
  search.requestType = kZrInformationType;
  search.identityField = kZrIdentityFieldId;
  // A row that names an address may name two devices, and an address
  // given may be another device's: only a plan that names identities and
  // gives no address can stop as soon as each of its devices answered.
  std::set<std::vector<unsigned char>> wanted;
  bool everyDevice = false;
  for (const PlanRow& row : plan.rows) {
    // One row that names or sets an address is enough to make the search run its full time, since
    // a second holder of that address may answer late.
    everyDevice =
        everyDevice || row.byAddress ||
        std::find(row.changed.begin(), row.changed.end(), kZrAddressFieldId) != row.changed.end();
    // A set, so an identity named twice is waited for once.
    if (!row.byAddress) wanted.insert(row.identity);
  }
  // Shared ownership keeps the countdown alive after this scope, lets copies of the callback work
  // on the same set, and lets the callback erase from it although its own captures are const.
  auto left = std::make_shared<std::set<std::vector<unsigned char>>>(wanted);
  if (!everyDevice) {
    search.until = [left](const ZrDevice& device) {
      // Devices outside the plan erase nothing. With two identities wanted, the first to answer
      // leaves one, and the second empties the set and ends the search.
      left->erase(device.identity);
      return left->empty();
    };
  }
  ZrDiscovery discovery(endpoint, std::move(search));
  RunDiscovery(discovery);
  return discovery.Devices();
}

// A device matches by its own address or by one at which it was reached, as the two can differ.
bool Holds(const ZrDevice& device, in_addr address) {
  if (ZrDeviceAddress(device).s_addr == address.s_addr) return true;
  for (const ZrReach& reach : device.reaches) {
    if (reach.address.s_addr == address.s_addr) return true;
  }
  return false;
}

// Pairs each row with the one device it names and fills in the change to send. A row with no match
// or several adds a fault and yields no step, so steps and rows correspond one to one only when no
// fault was added.
std::vector<Step> Resolve(const Plan& plan, const std::deque<ZrDevice>& devices, int timeoutMs,
                          std::vector<PlanFault>* faults) {
  std::vector<Step> steps;
  for (const PlanRow& row : plan.rows) {
    std::vector<const ZrDevice*> matches;
    for (const ZrDevice& device : devices) {
      if (row.byAddress ? Holds(device, row.address) : device.identity == row.identity)
        matches.push_back(&device);
    }
    if (matches.empty()) {
      faults->push_back({row.line, "device", row.device,
                         "no device with this " +
                             std::string(row.byAddress ? "address" : "identity") +
                             " answered within " + std::to_string(timeoutMs) + " ms"});
      continue;
    }
    // Two devices can hold one address; taking the first would configure a device the user may not
    // have meant, so the row fails and the identities of all matches are listed.
    if (matches.size() > 1) {
      std::string who;
      for (const ZrDevice* device : matches)
        who += (who.empty() ? "" : ", ") + ZrColonHex(device->identity);
      faults->push_back({row.line, "device", row.device,
                         "names " + std::to_string(matches.size()) + " devices: " + who});
      continue;
    }
    Step step;
    step.row = &row;
    step.change.device = *matches.front();
    step.change.changes = row.changes;
    const ZrFieldInfo* addressee = ZrFindField(kZrAddresseeFieldId);
    // Must follow the copy of the row's changes, which would overwrite it. The length is the
    // smaller of the member and the identity, so neither buffer is overrun.
    std::memcpy(addressee->In(step.change.changes), step.change.device.identity.data(),
                std::min<size_t>(addressee->memberSize, step.change.device.identity.size()));
    // Lists what the row sets; the addressee written above is not added to it.
    step.change.changedFields = row.changed;
    steps.push_back(std::move(step));
  }
  return steps;
}

// Strings are shown bare, since dump would put them in quotes; other values keep their JSON form,
// such as 5 or null.
std::string Shown(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The entry's changes, "address 198.18.1.3 -> 198.18.1.50, name ...".
std::string ChangesText(const Json& entry) {
  std::string text;
  for (const Json& change : entry["changes"]) {
    const std::string role = change["role"].get<std::string>();
    // A member without a role is shown by its member name.
    text += (text.empty() ? "" : ", ") +
            (role.empty() ? change["member"].get<std::string>() : role) + " " +
            Shown(change["before"]) + " -> " + Shown(change["after"]);
  }
  return text;
}

std::string Joined(const std::vector<std::string>& texts, const char* separator) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
  return joined;
}

// A step as the change log would hold it, with its row and the findings.
Json StepJson(const Step& step, const ZrConfigureResult& result, const std::string& outcome) {
  // Builds the change log's own line and parses it back, so preview, report and log share their
  // names and their form of each value.
  Json entry = Json::parse(ZrChangeLine(ZrChangeEntryOf(step.change.device, step.change.changes,
                                                        step.change.changedFields, result, kName)));
  Json line{{"row", step.row->line}};
  for (const auto& [key, value] : entry.items()) {
    // These describe the run, not the device, and are left out of the output.
    if (key != "time" && key != "user" && key != "program") line[key] = value;
  }
  // A preview passes its own outcome because its result is still a default one. The replacement
  // must come after the copy above, which would otherwise put that default's outcome and reason
  // back. An empty outcome keeps those of the real result.
  if (!outcome.empty()) {
    line["outcome"] = outcome;
    line["reason"] = Joined(step.findings, "; ");
    line["unconfirmed"] = Json::array();
  }
  line["findings"] = step.findings;
  return line;
}

// Shows each step before anything is sent, the refused ones included. As JSON, a step with
// findings has the outcome "refused", another "planned".
void PrintPreview(const std::vector<Step>& steps, bool json) {
  if (json) {
    for (const Step& step : steps) {
      std::cout << JsonText(StepJson(step, ZrConfigureResult{},
                                     step.findings.empty() ? "planned" : "refused"))
                << "\n";
    }
    std::cout.flush();
    return;
  }
  Table table({"row", "identity", "address", "interface", "changes", "check"});
  for (const Step& step : steps) {
    // The outcome passed here is not displayed; the check column is made from the findings
    // instead.
    const Json entry = StepJson(step, ZrConfigureResult{}, "planned");
    table.AddRow({std::to_string(step.row->line), entry["identity"], entry["address"],
                  entry["interface"], ChangesText(entry),
                  step.findings.empty() ? "ok" : "refused: " + Joined(step.findings, "; ")});
  }
  table.Print(std::cout);
  // Flushed so that the preview appears before the prompt or the closing message, which go to
  // standard error.
  std::cout.flush();
}

// Asks on the terminal; false unless the answer is yes.
bool Confirmed(size_t count) {
  if (isatty(STDIN_FILENO) == 0) {
    throw ToolError(
        "standard input is not a terminal, so the plan cannot be confirmed: give --yes "
        "to apply it without asking, or --dry-run to see it only; nothing was sent");
  }
  std::cerr << kName << ": apply " << count << (count == 1 ? " change" : " changes") << "? [y/N] "
            << std::flush;
  std::string answer;
  // End of input counts as no.
  if (!std::getline(std::cin, answer)) return false;
  // The match is exact: "yes" agrees, while "Yes", "YES" and an empty line do not.
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Runs a series of gates, each of which returns or throws before ZrConfigureMany is reached:
// reading, finding, checking, preview and consent. One bad row therefore holds back the whole
// plan. The vectors of steps, changes and results share one index, which the checks and callbacks
// use to find their step.
int RunApply(const ApplyOptions& options) {
  // Tested before the plan is read, because reading it would use up the input that the answer
  // should come from.
  if (options.plan == "-" && !options.yes && !options.dryRun) {
    throw UsageError(
        "a plan read from standard input needs --yes or --dry-run: the terminal "
        "cannot both give the plan and confirm it");
  }
  const Plan plan = Read(options);
  const std::string source = options.plan == "-" ? "standard input" : options.plan;
  if (!plan.faults.empty()) {
    PrintFaults(source, plan.faults);
    return kExitFailure;
  }
  ZrChangeLog log;
  // A dry run changes no device, so it leaves the log closed.
  if (!options.dryRun) OpenChangeLog(options.log, log);

  ZrEndpointOptions bound;
  bound.port = options.port;
  ZrEndpoint endpoint;
  if (const ZrStatus opened = endpoint.Open(bound); !opened) throw ToolError(opened.reason);
  const std::deque<ZrDevice> devices = Discover(endpoint, options, plan);
  // Comes before the rows are resolved: a search cut short would report devices that had no time
  // to answer as faults.
  if (StopRequested()) {
    std::cerr << kName << ": stopped before anything was sent\n";
    return ExitStatusAfterStop(kExitFailure);
  }
  std::vector<PlanFault> faults;
  std::vector<Step> steps =
      Resolve(plan, devices, static_cast<int>(std::lround(options.timeout * 1000.0)), &faults);
  // Past this point each row has its step.
  if (!faults.empty()) {
    PrintFaults(source, faults);
    return kExitFailure;
  }
  std::vector<ZrPlannedChange> changes;
  // Keeps the order of the steps, so that the index in a finding or a callback fits both vectors.
  for (const Step& step : steps) changes.push_back(step.change);
  bool refused = false;
  // Gets all devices found, not just those in the plan, since an address may clash with a device
  // that no row names.
  for (const ZrPlanFinding& finding : ZrCheckPlan(changes, devices)) {
    steps[finding.index].findings.push_back(finding.reason);
    refused = true;
  }
  // Each setting by the library's check, and nothing sent for a member
  // that no device reports.
  for (const ZrPlanFinding& finding :
       ZrCheckPlanSettings(changes, kZrNetworkSettingType, options.force, options.sendUnread)) {
    std::string reason = finding.reason;
    // Names the option that would let this setting through.
    if (finding.kind == ZrPlanFinding::kWarning) reason += " (--force sends it)";
    if (finding.kind == ZrPlanFinding::kUnread) {
      reason = std::string(ZrFindField(finding.fieldId)->member) +
               " is not reported by devices: --send-unread sends it as 0";
    }
    steps[finding.index].findings.push_back(reason);
    // Any finding returned refuses the plan, whatever its kind; --force and --send-unread take
    // effect through the arguments of the check, not here.
    refused = true;
  }
  PrintPreview(steps, options.json);
  // Stands before the dry run's exit, so a dry run of a refused plan ends with failure and one
  // without findings with success.
  if (refused) {
    std::cerr << kName << ": the plan is refused (see the check column); nothing was sent\n";
    return kExitFailure;
  }
  if (options.dryRun) {
    std::cerr << kName << ": " << steps.size() << (steps.size() == 1 ? " change" : " changes")
              << " planned; nothing was sent (--dry-run)\n";
    return kExitOk;
  }
  // With --yes the question is skipped, and with it the demand for a terminal, which lets scripts
  // run the command.
  if (!options.yes && !Confirmed(steps.size())) {
    std::cerr << kName << ": not confirmed; nothing was sent\n";
    return kExitFailure;
  }

  ZrConfigureManyOptions many;
  // The same request type that the settings were checked for above; the two must change together.
  many.each.type = kZrNetworkSettingType;
  many.each.identityField = kZrIdentityFieldId;
  many.each.addresseeField = kZrAddresseeFieldId;
  many.each.force = options.force;
  many.each.sendUnreadAsRecorded = options.sendUnread;
  many.log = &log;
  many.program = "apply";
  many.stop = [] { return StopRequested(); };
  // The progress line rewrites itself with control codes, which would clutter a file or a pipe, so
  // it needs a terminal.
  const bool progress = isatty(STDERR_FILENO) != 0 && !options.json;
  many.onStart = [&](size_t index) {
    if (progress) {
      // Returns to the start of the line and erases it, so a shorter text leaves nothing of the
      // longer one before. The index counts from 0: the first of 12 reads "1 of 12".
      std::cerr << "\r\033[K" << kName << ": " << index + 1 << " of " << steps.size() << ", "
                << ZrColonHex(steps[index].change.device.identity) << std::flush;
    }
  };
  many.onResult = [&](size_t index, const ZrConfigureResult& result) {
    if (!options.json) return;
    // Flushed for each device, so that a reader at the other end of a pipe sees an outcome when it
    // is known and not at the end of the run.
    std::cout << JsonText(StepJson(steps[index], result, "")) << std::endl;
  };
  // Set before the run, so that Ctrl-C sets the flag polled through many.stop and the report below
  // is still printed.
  StopOnSignals();
  const std::vector<ZrConfigureResult> results = ZrConfigureMany(endpoint, changes, many);
  // Clears the last progress line before the report takes its place.
  if (progress) std::cerr << "\r\033[K" << std::flush;

  std::map<std::string, size_t> counts;
  Table report({"row", "identity", "address", "outcome", "reason"});
  // Bounded by the results, not by the steps, so the report covers just the devices for which a
  // result came back.
  for (size_t i = 0; i < results.size(); ++i) {
    const Json entry = StepJson(steps[i], results[i], "");
    ++counts[entry["outcome"].get<std::string>()];
    report.AddRow({std::to_string(steps[i].row->line), entry["identity"], entry["address"],
                   entry["outcome"], entry["reason"]});
  }
  // In JSON mode the callback has already printed each outcome, so the table is left out; the
  // tally on standard error appears in both modes.
  if (!options.json) report.Print(std::cout);
  std::string tally;
  for (const auto& [outcome, count] : counts) {
    tally += (tally.empty() ? "" : ", ") + std::to_string(count) + " " + outcome;
  }
  std::cerr << kName << ": " << results.size() << (results.size() == 1 ? " device: " : " devices: ")
            << tally << (log.IsOpen() ? "; recorded in " + log.Path() : "") << "\n";
  // Tested first, so an interrupted run is reported as such even when each result so far was
  // confirmed.
  if (StopRequested()) return ExitStatusAfterStop(kExitFailure);
  // The lookup gives 0 when no device was confirmed. With 4 of 5 confirmed the run counts as
  // failed.
  return counts["confirmed"] == results.size() ? kExitOk : kExitFailure;
}

}  // namespace

void AddApplyCommand(CLI::App& app, Command& selected) {
  // Static because CLI11 keeps references to these fields and the command's body reads them after
  // this function has returned.
  static ApplyOptions options;
  CLI::App* command = app.add_subcommand(
      "apply",
      "Change many devices from a plan (CSV): preview, confirm, then configure each "
      "with confirmation and report");
  command->add_option("plan", options.plan, "The plan, a CSV file ('-' for standard input)")
      ->required()
      ->type_name("PLAN.csv");
  command
      ->add_option("-i,--interface", options.targets.interfaces,
                   "Look for the devices on this interface (a name or one of its addresses); "
                   "repeatable. Default: every IPv4 interface that is up and can broadcast")
      ->check(kInterfaceName);
  command
      ->add_option("-p,--port", options.port, "UDP port on which the devices' answers are received")
      ->check(InRange(kZrPorts))
      ->capture_default_str();
  command
      ->add_option("-t,--timeout", options.timeout,
                   "Seconds to find the plan's devices, more than 0")
      ->check(kPositiveSeconds)
      ->capture_default_str();
  command->add_flag("-y,--yes", options.yes, "Apply the plan without asking");
  command->add_flag("-n,--dry-run", options.dryRun,
                    "Find the devices and show the preview and the checks, then stop");
  command->add_flag("-j,--json", options.json,
                    "The preview (with --dry-run) or each device's outcome as one JSON object per "
                    "line, instead of tables");
  command->add_flag("--force", options.force,
                    "Send settings that the check warns about (a gateway or an address outside "
                    "the subnet); refusals still stop the plan");
  command->add_flag("--send-unread", options.sendUnread,
                    "Send field38, which devices do not report, as 0 instead of refusing the plan");
  AddChangeLogOptions(*command, options.log);
  SetFooter(
      *command,
      "The plan's first line names its columns: device (the device's identity, such as "
      "02:5a:c6:12:01:05, or its current address) and any of address, netmask, gateway, gateway2 "
      "and name; each further line is one device, an empty cell leaving that member as it is "
      "(lines that begin with # are skipped). Example: 'device,address,name' then "
      "'02:5a:c6:12:01:05,198.18.1.50,rack-5'. Every cell is checked first: a fault (an unknown "
      "column, a cell that is no address or identity, a text too long or not printable, a row "
      "that changes nothing, two rows for one device or one address) is reported with its row "
      "and column, and nothing is sent. The devices are then found by broadcast; a row whose "
      "device did not answer, or whose address two devices have, is a fault too. The preview "
      "lists each device with each member old -> new and the checks: an address that another "
      "device has or keeps, or that is this host's, refuses the plan; so does what the "
      "setting check refuses (a netmask that is no mask, an address no device may have) or "
      "warns about unless --force (a gateway outside the subnet, an address outside the "
      "subnet of the device's link), and field38, which devices never report, unless "
      "--send-unread. Then, after 'y' at the "
      "prompt or with --yes, the devices are configured one after the other, each confirmed "
      "as send does, each outcome appended to the change log, and a report ends it. Exit "
      "status 0 only when every device confirmed (or after --dry-run); 1 for a fault, a "
      "refusal or a device not confirmed; 130 on Ctrl-C, after the report of those done.");
  // Parsing only stores the body; whoever owns the selected object runs it later, when all options
  // have been read and checked. The inner function needs no capture, as the options are static.
  command->callback([&selected] { selected = [] { return RunApply(options); }; });
}

}  // namespace zrtool
