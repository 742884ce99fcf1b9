// Prints the table of ratios from the JSON output of the benchmark
// executables (--benchmark_out_format=json) and of the scripts that write
// rows in the same form. A comparison "X@Y" carries its ratio in each round
// (see bench_support.h); the table shows the median of the rounds and their
// spread (smallest to largest), and every goal as met or not. Rows of the
// older form (X and X@baseline timed apart) are divided median by median.
//
//   zrcomm_ratio_table [--save RATIOS.json] [--previous RATIOS.json] RESULTS.json...
//
// --save writes each row's median ratio; --previous compares them with a
// saved run's and says, row by row, whether the two agree within 10 %. A
// row shown as a difference (ns more per operation than what it is
// compared with) is a small difference of two near-equal times, which a
// ratio of its own would magnify: two runs of it agree when their
// differences are within 10 % of the time it is compared with, the same
// tolerance as its time ratio's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ratio_rows.h"

namespace {

// The figures of one row, over its rounds.
struct Figure {
  double nanoseconds = 0;        // median time per operation of the case (real time if no pair)
  double theirNanoseconds = -1;  // of what it is compared with, median; -1 when not a pair
  double ratio = -1;             // median of the rounds' ratios; -1 when none
  double ratioMin = -1;
  double ratioMax = -1;
  bool rate = false;  // ratio is a rate ratio (theirs / ours), else a time ratio
  double bytes = 0;
  double allocations = -1;
};

// How a ratio is read, and which way its goal points.
enum class Measure { kTime, kRate, kExtra };

const char* MeasureText(Measure measure) {
  switch (measure) {
    case Measure::kTime:
      return "time / theirs";
    case Measure::kRate:
      return "rate / theirs";
    case Measure::kExtra:
      return "ns more per op";
  }
  return "";
}

struct Goal {
  const char* name;  // the row it applies to
  Measure measure;
  bool atMost;  // the figure must be at most the bound, else at least
  double bound;
  const char* why;  // what the row is, in a few words
};

// What the figures are to reach; every one is reported, measured or not.
// The parse rows of the goals read the record in place (view:X), as a
// reader of protobuf's reused message does; parse:X copies it out into the
// caller's record as well, as the receive socket must.
const Goal kGoals[] = {
    {"parse:info_reply@baseline", Measure::kTime, true, 1.5, "parse and copy-out / floor"},
    // The composes' goals as the codec's earlier work set them, against the
    // proto3 form; against protobuf at its best they are shown without one.
    {"compose:info_reply@protobuf3", Measure::kTime, true, 1.0, "compose / protobuf proto3"},
    {"compose:config_16@protobuf3", Measure::kTime, true, 1.0, "compose / protobuf proto3"},
    {"view:info_reply@protobuf", Measure::kTime, true, 0.7, "parse / protobuf at its best"},
    {"view:config_16@protobuf", Measure::kTime, true, 1.0, "parse / protobuf at its best"},
    {"send:info_request@raw", Measure::kRate, false, 0.9, "UnicastSend / sendto"},
    {"receive:info_reply@raw", Measure::kRate, false, 0.9, "Receive / poll+recvfrom"},
    {"receive:info_reply_32_queued@raw", Measure::kRate, false, 0.9,
     "Receive / poll+recvfrom, 32 queued"},
    {"receive:config_16@raw", Measure::kRate, false, 0.5, "Receive / poll+recvfrom"},
    // The same channels as compose:config_16 with channelCount 2147483647,
    // against channelCount 16: bounded by the channels in the map. Both do
    // the same work, so the ratio is 1 but for the noise of a shared
    // machine; a compose that visited every key up to channelCount took
    // some 10^6 times as long.
    {"compose:config_16_channelCount_max@baseline", Measure::kTime, true, 2.0,
     "channelCount max / 16"},
    // The host endpoint's batch receive against recvmmsg alone on the same
    // queue: what it adds per datagram (the decode included).
    {"endpoint:batch_8@raw", Measure::kExtra, true, 400, "endpoint / recvmmsg, 8"},
    {"endpoint:batch_64@raw", Measure::kExtra, true, 400, "endpoint / recvmmsg, 64"},
    {"endpoint:batch_1024@raw", Measure::kExtra, true, 400, "endpoint / recvmmsg, 1024"},
    // A burst of 10,000 replies (bench/discovery_burst.sh): the discovery
    // object's rate against a raw poll + recvfrom collector's.
    {"burst:discovery_10000", Measure::kRate, false, 1.0, "discovery / raw collector"},
};

// Rows without a goal that are shown, and compared between runs, as what
// the case adds per operation: the host endpoint against recvmmsg in the
// same system calls as it makes.
const Goal kDifferenceRows[] = {
    {"endpoint:batch_1024@raw_same_calls", Measure::kExtra, true, 0,
     "endpoint / recvmmsg in its calls"},
};

const Goal* FindGoal(const std::string& name) {
  for (const Goal& goal : kGoals) {
    if (name == goal.name) return &goal;
  }
  return nullptr;
}

const Goal* FindDifferenceRow(const std::string& name) {
  for (const Goal& row : kDifferenceRows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

std::string GoalText(const Goal& goal) {
  char text[24];
  std::snprintf(text, sizeof text, goal.measure == Measure::kExtra ? "%s %.0f" : "%s %.1f",
                goal.atMost ? "<=" : ">=", goal.bound);
  return text;
}

bool Met(const Goal& goal, double value) {
  return goal.atMost ? value <= goal.bound : value >= goal.bound;
}

double Number(const nlohmann::json& row, const char* key, double fallback) {
  const auto found = row.find(key);
  return found != row.end() && found->is_number() ? found->get<double>() : fallback;
}

// Google Benchmark writes the spread of a constant counter as a bare nan,
// which is not JSON.
nlohmann::json ParseReport(const char* path) {
  std::ifstream in(path);
  if (!in) return nlohmann::json::value_t::discarded;
  std::stringstream text;
  text << in.rdbuf();
  static const std::regex kNotANumber(R"(:\s*-?(nan|inf)\b)", std::regex::icase);
  return nlohmann::json::parse(std::regex_replace(text.str(), kNotANumber, ": null"), nullptr,
                               false);
}

double ToNanoseconds(double value, const std::string& unit) {
  if (unit == "us") return value * 1e3;
  if (unit == "ms") return value * 1e6;
  if (unit == "s") return value * 1e9;
  return value;
}

// One benchmark's rows: a plain run, or the aggregates of its rounds.
struct Rows {
  const nlohmann::json* plain = nullptr;
  std::map<std::string, const nlohmann::json*> aggregates;  // "median", "min", "max"
  double order = 0;
};

// The statistic's row, the plain run when the benchmark ran once.
const nlohmann::json* Statistic(const Rows& rows, const char* name) {
  const auto found = rows.aggregates.find(name);
  if (found != rows.aggregates.end()) return found->second;
  return rows.plain;
}

void Load(const char* path, std::vector<nlohmann::json>& reports,
          std::map<std::string, Figure>& figures, std::vector<std::string>& order) {
  reports.push_back(ParseReport(path));
  const nlohmann::json& report = reports.back();
  if (report.is_discarded() || !report.contains("benchmarks")) {
    std::fprintf(stderr, "ratio_table: %s is not benchmark output\n", path);
    return;
  }
  std::map<std::string, Rows> byName;
  for (const auto& row : report["benchmarks"]) {
    if (row.value("error_occurred", false)) continue;
    const std::string name = row.value("run_name", row.value("name", ""));
    Rows& rows = byName[name];
    rows.order = Number(row, "family_index", 0) * 1e6 + Number(row, "per_family_instance_index", 0);
    if (row.value("run_type", "") == "aggregate") {
      rows.aggregates[row.value("aggregate_name", "")] = &row;
    } else if (rows.plain == nullptr) {
      rows.plain = &row;
    }
  }
  std::map<double, std::string> registered;
  for (const auto& [name, rows] : byName) {
    const nlohmann::json* median = Statistic(rows, "median");
    if (median == nullptr) continue;
    Figure figure;
    figure.bytes = Number(*median, "bytes", 0);
    figure.allocations = Number(*median, "allocs", -1);
    const double ours = Number(*median, "ours_ns", Number(*median, "library_ns", -1));
    figure.nanoseconds = ours >= 0 ? ours
                                   : ToNanoseconds(Number(*median, "real_time", 0),
                                                   median->value("time_unit", "ns"));
    figure.theirNanoseconds = Number(*median, "theirs_ns", Number(*median, "raw_ns", -1));
    const char* ratioKey = median->contains("time_ratio") ? "time_ratio" : "rate_ratio";
    figure.rate = std::strcmp(ratioKey, "rate_ratio") == 0;
    figure.ratio = Number(*median, ratioKey, -1);
    const nlohmann::json* least = Statistic(rows, "min");
    const nlohmann::json* most = Statistic(rows, "max");
    figure.ratioMin = least != nullptr ? Number(*least, ratioKey, figure.ratio) : figure.ratio;
    figure.ratioMax = most != nullptr ? Number(*most, ratioKey, figure.ratio) : figure.ratio;
    figures[name] = figure;
    registered.emplace(rows.order, name);
  }
  for (const auto& [index, name] : registered) order.push_back(name);
}

std::string Time(double nanoseconds) {
  char text[32];
  if (nanoseconds < 0) return "-";
  if (nanoseconds >= 1e4) {
    std::snprintf(text, sizeof text, "%.2f us", nanoseconds / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f ns", nanoseconds);
  }
  return text;
}

// A row's figure and its spread: the ratio, or for an "extra" goal the
// nanoseconds that the case adds per operation.
struct Shown {
  Measure measure = Measure::kTime;
  double value = -1;
  double least = -1;
  double most = -1;
};

Shown ShownOf(const Figure& figure, const Goal* goal) {
  Shown shown;
  if (figure.ratio < 0) return shown;
  shown.measure = figure.rate ? Measure::kRate : Measure::kTime;
  shown.value = figure.ratio;
  shown.least = figure.ratioMin;
  shown.most = figure.ratioMax;
  if (goal != nullptr && goal->measure == Measure::kExtra && figure.theirNanoseconds >= 0) {
    // ours - theirs = theirs * (1 / rate - 1); the spread from the rates'.
    shown.measure = Measure::kExtra;
    const double theirs = figure.theirNanoseconds;
    const auto extra = [theirs, &figure](double ratio) {
      return figure.rate ? (ratio > 0 ? theirs / ratio - theirs : 0) : theirs * ratio - theirs;
    };
    shown.value = extra(figure.ratio);  // as the spread is figured
    shown.least = extra(figure.rate ? figure.ratioMax : figure.ratioMin);
    shown.most = extra(figure.rate ? figure.ratioMin : figure.ratioMax);
  }
  return shown;
}

std::string ValueText(const Shown& shown) {
  char text[64];
  if (shown.value < 0 && shown.measure != Measure::kExtra) return "";
  if (shown.measure == Measure::kExtra) {
    std::snprintf(text, sizeof text, "%6.0f [%.0f-%.0f]", shown.value, shown.least, shown.most);
  } else {
    std::snprintf(text, sizeof text, "%6.2f [%.2f-%.2f]", shown.value, shown.least, shown.most);
  }
  return text;
}

// The reply-burst rows (bench/discovery_burst.cpp): the two collectors'
// rates and CPU time per reply, and whether every burst kept every device.
void PrintBursts(const std::vector<nlohmann::json>& reports) {
  bool header = false;
  for (const nlohmann::json& report : reports) {
    if (report.is_discarded() || !report.contains("benchmarks")) continue;
    for (const auto& row : report["benchmarks"]) {
      if (!row.contains("library_kept")) continue;
      if (!header) {
        std::printf("\n%-30s %11s %11s %11s %11s %10s  %s\n", "reply burst", "replies/s", "raw /s",
                    "CPU/reply", "raw CPU", "kept B/dev", "kept in every burst (fewest / sent)");
        header = true;
      }
      const double expected = Number(row, "expected", 0);
      const double libraryKept = Number(row, "library_kept", 0);
      const double rawKept = Number(row, "raw_kept", 0);
      const double libraryNs = Number(row, "library_ns", 0);
      const double rawNs = Number(row, "raw_ns", 0);
      char kept[64];
      std::snprintf(kept, sizeof kept, "%s: %.0f / %.0f, raw %.0f",
                    libraryKept >= expected ? "yes" : "NO", libraryKept, expected, rawKept);
      char memory[16] = "-";
      if (row.contains("bytes_per_device"))
        std::snprintf(memory, sizeof memory, "%.0f", Number(row, "bytes_per_device", 0));
      std::printf("%-30s %11.0f %11.0f %11s %11s %10s  %s\n",
                  row.value("run_name", row.value("name", "")).c_str(),
                  libraryNs > 0 ? 1e9 / libraryNs : 0, rawNs > 0 ? 1e9 / rawNs : 0,
                  Time(Number(row, "library_cpu_ns", 0)).c_str(),
                  Time(Number(row, "raw_cpu_ns", 0)).c_str(), memory, kept);
    }
  }
}

// The hostile-reply row (bench/hostile_mix.cpp): valid replies kept under a
// load with padded replies against the same byte rate of garbage.
void PrintHostile(const std::vector<nlohmann::json>& reports) {
  for (const nlohmann::json& report : reports) {
    if (report.is_discarded() || !report.contains("benchmarks")) continue;
    for (const auto& row : report["benchmarks"]) {
      if (!row.contains("hostile_ratio")) continue;
      const double ratio = Number(row, "hostile_ratio", 0);
      std::printf("\n%-30s %9s %9s %9s %9s  %s\n", "hostile replies, valid kept", "of", "garbage",
                  "padded", "unguarded", "padded / garbage (goal >= 1.0)");
      std::printf("%-30s %9.0f %9.0f %9.0f %9.0f  %.3f %s\n", row.value("name", "").c_str(),
                  Number(row, "hostile_valid", 0), Number(row, "hostile_kept_garbage", 0),
                  Number(row, "hostile_kept_padded", 0), Number(row, "hostile_kept_unguarded", 0),
                  ratio, ratio >= 1.0 ? "met" : "NOT MET");
      std::printf("%-30s %9s %9s %9s %9s\n", "  host CPU per datagram", "",
                  Time(Number(row, "hostile_cpu_garbage_ns", 0)).c_str(),
                  Time(Number(row, "hostile_cpu_padded_ns", 0)).c_str(),
                  Time(Number(row, "hostile_cpu_unguarded_ns", 0)).c_str());
      if (!row.contains("hostile_ratio_othertype")) continue;
      const double other = Number(row, "hostile_ratio_othertype", 0);
      std::printf("%-30s %9s %9s %9s %9s  %s\n", "  replies of another type", "", "", "asked",
                  "all", "asked / garbage (goal >= 1.0)");
      std::printf("%-30s %9s %9s %9.0f %9.0f  %.3f %s\n", "  valid kept", "", "",
                  Number(row, "hostile_kept_othertype", 0),
                  Number(row, "hostile_kept_othertype_decoded", 0), other,
                  other >= 1.0 ? "met" : "MISSED");
      std::printf("%-30s %9s %9s %9s %9s\n", "  host CPU per datagram", "", "",
                  Time(Number(row, "hostile_cpu_othertype_ns", 0)).c_str(),
                  Time(Number(row, "hostile_cpu_othertype_decoded_ns", 0)).c_str());
    }
  }
}

// The shared-port rows (bench/shared_port_burst.cpp): the holder's CPU per
// reply with programs joined, what each joined program adds, and whether
// every program kept every reply.
void PrintSharedPort(const std::vector<nlohmann::json>& reports) {
  bool header = false;
  for (const nlohmann::json& report : reports) {
    if (report.is_discarded() || !report.contains("benchmarks")) continue;
    for (const auto& row : report["benchmarks"]) {
      const std::string name = row.value("name", "");
      if (!row.contains("shared_joined") || name.find_first_of("@#") != std::string::npos) continue;
      if (!header) {
        std::printf("\n%-38s %11s %11s %11s  %s\n", "reply port shared", "holder CPU", "alone",
                    "per joined", "kept by every program (fewest / sent)");
        header = true;
      }
      const double expected = Number(row, "expected", 0);
      const double kept = Number(row, "shared_kept", 0);
      std::printf("%-38s %11s %11s %11s  %s: %.0f / %.0f\n", name.c_str(),
                  Time(Number(row, "real_time", 0)).c_str(),
                  Time(Number(row, "real_time", 0) -
                       Number(row, "shared_joined", 1) * Number(row, "shared_per_joined_ns", 0))
                      .c_str(),
                  Time(Number(row, "shared_per_joined_ns", 0)).c_str(),
                  kept >= expected ? "yes" : "NO", kept, expected);
    }
  }
}

// A row's figure as saved: a ratio, or a difference with the time it is
// compared with, which sets the scale on which two runs of it are compared.
struct Saved {
  double value = 0;
  double against = -1;  // ns; -1 for a ratio
};

nlohmann::json ToJson(const Saved& row) {
  if (row.against < 0) return row.value;
  return {{"difference_ns", row.value}, {"against_ns", row.against}};
}

bool FromJson(const nlohmann::json& cell, Saved& row) {
  if (cell.is_number()) {
    row = {cell.get<double>(), -1};
    return true;
  }
  if (!cell.is_object() || !cell.contains("difference_ns") || !cell.contains("against_ns")) {
    return false;
  }
  row = {Number(cell, "difference_ns", 0), Number(cell, "against_ns", -1)};
  return row.against > 0;
}

// Row by row, the figure against a saved run's: within 10 % or not (for a
// difference, 10 % of the time it is compared with).
void Compare(const nlohmann::json& saved, const std::map<std::string, Saved>& now) {
  int agree = 0;
  int differ = 0;
  std::printf("\n%-44s %9s %9s %8s  %s\n", "against the saved run", "now", "saved", "change",
              "within 10 %");
  for (const auto& [name, row] : now) {
    Saved before;
    if (!saved.contains(name) || !FromJson(saved[name], before)) continue;
    if ((row.against < 0) != (before.against < 0)) continue;  // a row of another kind then
    double change = 0;
    if (row.against < 0) {
      change = before.value != 0 ? row.value / before.value - 1 : 0;
    } else {
      change = (row.value - before.value) / row.against;
    }
    const bool within = std::fabs(change) <= 0.10;
    (within ? agree : differ) += 1;
    std::printf("%-44s %9.3f %9.3f %+7.1f%%%s  %s\n", name.c_str(), row.value, before.value,
                100 * change, row.against < 0 ? "" : " of the time against", within ? "yes" : "NO");
  }
  std::printf("rows within 10 %% of the saved run: %d of %d\n", agree, agree + differ);
}

// The key under which a run saves each row's own time per operation: not
// a figure to agree on, but what tells whether the machine itself was in
// the same state in both runs.
constexpr const char* kTimesKey = "@times_ns";

// How much longer the cases themselves took than in the saved run, as the
// median over the rows that both runs have: when the machine ran at another speed
// (another tenant on its host, say), rows can differ for that alone, and
// not alike, since what slows a branchy walk may not slow a memcpy.
void CompareTimes(const nlohmann::json& saved, const std::map<std::string, double>& now) {
  if (!saved.contains(kTimesKey) || !saved[kTimesKey].is_object()) return;
  std::vector<double> changes;
  for (const auto& [name, nanoseconds] : now) {
    const double before = Number(saved[kTimesKey], name.c_str(), 0);
    if (before > 0 && nanoseconds > 0) changes.push_back(nanoseconds / before);
  }
  if (changes.empty()) return;
  const double median = zrbench::Median(changes);
  const auto [least, most] = std::minmax_element(changes.begin(), changes.end());
  std::printf(
      "the cases' own times against the saved run's: %+.0f %% (median of %zu rows; %+.0f %% to "
      "%+.0f %%)%s\n",
      100 * (median - 1), changes.size(), 100 * (*least - 1), 100 * (*most - 1),
      std::fabs(median - 1) > 0.10 ? ": the machine ran at another speed, and rows may differ "
                                     "for that alone"
                                   : "");
}

}  // namespace

int main(int argc, char** argv) {
  const char* savePath = nullptr;
  const char* previousPath = nullptr;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
      savePath = argv[++i];
    } else if (std::strcmp(argv[i], "--previous") == 0 && i + 1 < argc) {
      previousPath = argv[++i];
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr,
                 "usage: zrcomm_ratio_table [--save RATIOS.json] [--previous RATIOS.json] "
                 "RESULTS.json...\n");
    return 2;
  }
  std::vector<nlohmann::json> reports;
  reports.reserve(paths.size());
  std::map<std::string, Figure> figures;
  std::vector<std::string> order;
  for (const char* path : paths) Load(path, reports, figures, order);

  std::printf("%-44s %6s %10s %10s %7s  %-24s %-15s %s\n", "case@against", "bytes", "time/op",
              "theirs/op", "allocs", "median [min-max]", "measure", "goal");
  std::set<const Goal*> reported;
  std::map<std::string, Saved> medians;
  std::map<std::string, double> times;  // each row's own time per operation, ns
  int met = 0;
  int missed = 0;
  for (const std::string& name : order) {
    const size_t at = name.find('@');
    if (name.find('#') != std::string::npos) continue;  // parts: a section of their own
    Figure figure = figures[name];
    if (at == std::string::npos) {
      if (figure.ratio < 0 && figures.count(name + "@baseline") == 0) continue;
      if (figure.ratio >= 0) {
        // A row of its own kind (a burst): shown below, its goal here.
      } else {
        continue;  // the case of an older pair: shown on the pair's row
      }
    } else if (figure.ratio < 0) {
      // An older pair, timed apart: median / median.
      const auto whole = figures.find(name.substr(0, at));
      if (whole == figures.end() || figure.nanoseconds <= 0) continue;
      Figure paired = whole->second;
      paired.theirNanoseconds = figure.nanoseconds;
      paired.ratio = paired.ratioMin = paired.ratioMax = paired.nanoseconds / figure.nanoseconds;
      paired.rate = false;  // time / theirs
      figure = paired;
    }
    const Goal* goal = FindGoal(name);
    const Shown shown = ShownOf(figure, goal != nullptr ? goal : FindDifferenceRow(name));
    char allocCell[16] = "-";
    if (figure.allocations >= 0)
      std::snprintf(allocCell, sizeof allocCell, "%.0f", figure.allocations);
    std::string goalCell;
    if (goal != nullptr) {
      reported.insert(goal);
      const bool ok = Met(*goal, shown.value);
      (ok ? met : missed) += 1;
      goalCell = GoalText(*goal) + (ok ? " met" : " NOT MET") + " (" + goal->why + ")";
    }
    medians[name] = {shown.value,
                     shown.measure == Measure::kExtra ? figure.theirNanoseconds : -1.0};
    times[name] = figure.nanoseconds;
    char bytesCell[16] = "";
    if (figure.bytes > 0) std::snprintf(bytesCell, sizeof bytesCell, "%.0f", figure.bytes);
    std::printf("%-44s %6s %10s %10s %7s  %-24s %-15s %s\n", name.c_str(), bytesCell,
                Time(figure.nanoseconds).c_str(), Time(figure.theirNanoseconds).c_str(), allocCell,
                ValueText(shown).c_str(), MeasureText(shown.measure), goalCell.c_str());
  }
  for (const Goal& goal : kGoals) {
    if (reported.count(&goal) != 0) continue;
    ++missed;
    std::printf("%-44s %6s %10s %10s %7s  %-24s %-15s %s NOT MET: not measured (%s)\n", goal.name,
                "", "", "", "", "", MeasureText(goal.measure), GoalText(goal).c_str(), goal.why);
  }
  std::printf("\ngoals: %d met, %d not met\n", met, missed);

  bool header = false;
  for (const std::string& name : order) {
    const size_t mark = name.find('#');
    if (mark == std::string::npos) continue;
    const std::string whole = name.substr(0, mark) + "@raw";
    if (figures.count(whole) == 0) continue;
    if (!header) {
      std::printf("\n%-40s %10s %9s  %s\n", "part of a case", "time/op", "share",
                  "rate / raw rate without it");
      header = true;
    }
    const Figure& of = figures[whole];
    const double part = figures[name].nanoseconds;
    char without[32] = "";
    if (of.theirNanoseconds >= 0 && of.nanoseconds > part) {
      std::snprintf(without, sizeof without, "%.2f", of.theirNanoseconds / (of.nanoseconds - part));
    }
    std::printf("%-40s %10s %8.1f%%  %s\n", name.c_str(), Time(part).c_str(),
                100 * part / of.nanoseconds, without);
  }
  PrintBursts(reports);
  PrintHostile(reports);
  PrintSharedPort(reports);

  if (previousPath != nullptr) {
    const nlohmann::json saved = ParseReport(previousPath);
    if (saved.is_object()) {
      Compare(saved, medians);
      CompareTimes(saved, times);
    } else {
      std::printf("\nno saved run to compare with at %s\n", previousPath);
    }
  }
  if (savePath != nullptr) {
    std::ofstream out(savePath);
    nlohmann::json rows = nlohmann::json::object();
    for (const auto& [name, row] : medians) rows[name] = ToJson(row);
    rows[kTimesKey] = times;
    out << rows.dump(2) << "\n";
  }
  return 0;
}
