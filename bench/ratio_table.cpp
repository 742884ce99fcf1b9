// Prints the short table of ratios from the JSON output of the benchmark
// executables (--benchmark_out_format=json), using the median of the
// repetitions where there are several. A case is paired with its baseline
// and its parts by name, or carries its raw counterpart in its counters
// (see bench_support.h).
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Figure {
  double nanoseconds = 0;   // real time per operation
  double bytes = 0;         // per operation; 0 when not reported
  double allocations = -1;  // per operation; -1 when not counted
  // Of a case that alternates the library's way with the raw way: the
  // time per operation of each, and raw rate / library rate; else -1.
  double libraryNanoseconds = -1;
  double rawNanoseconds = -1;
  double rateRatio = -1;
};

// How a case is compared: with the benchmark named "X@baseline" (time ÷
// its time), "X@protobuf" (time ÷ protobuf's time on the same content), or
// with the raw system calls that it alternates with (raw rate ÷ its rate).
enum class Against { kBaseline, kProtobuf, kRaw };

const char* RatioText(Against against) {
  switch (against) {
    case Against::kBaseline:
      return "time / baseline";
    case Against::kProtobuf:
      return "time / protobuf";
    case Against::kRaw:
      return "rate / raw rate";
  }
  return "";
}

struct Goal {
  const char* name;  // the case it applies to
  Against against;
  bool atMost;  // the ratio must be at most the bound, else at least
  double bound;
};

// What the figures are to reach; every one is reported, measured or not.
const Goal kGoals[] = {
    {"parse:info_reply", Against::kBaseline, true, 1.5},
    {"compose:info_reply", Against::kProtobuf, true, 1.0},
    {"compose:config_16", Against::kProtobuf, true, 1.0},
    {"parse:info_reply", Against::kProtobuf, true, 0.7},
    {"parse:config_16", Against::kProtobuf, true, 1.0},
    {"send:info_request", Against::kRaw, false, 0.9},
    {"receive:info_reply", Against::kRaw, false, 0.9},
    {"receive:config_16", Against::kRaw, false, 0.5},
    // The same channels as compose:config_16 with channelCount 2147483647,
    // against channelCount 16: bounded by the channels in the map. Both do
    // the same work, so the ratio is 1 but for the noise of a shared
    // machine; a compose that visited every key up to channelCount took
    // some 10^6 times as long.
    {"compose:config_16_channelCount_max", Against::kBaseline, true, 2.0},
    // A burst of 10,000 replies (bench/discovery_burst.sh): the discovery
    // object's rate against a raw poll + recvfrom collector's.
    {"burst:discovery_10000", Against::kRaw, false, 1.0},
};

const Goal* FindGoal(const std::string& name, Against against) {
  for (const Goal& goal : kGoals) {
    if (name == goal.name && against == goal.against) return &goal;
  }
  return nullptr;
}

std::string GoalText(const Goal& goal) {
  char text[16];
  std::snprintf(text, sizeof text, "%s %.1f", goal.atMost ? "<=" : ">=", goal.bound);
  return text;
}

bool Met(const Goal& goal, double ratio) {
  return goal.atMost ? ratio <= goal.bound : ratio >= goal.bound;
}

double Number(const nlohmann::json& row, const char* key, double fallback) {
  const auto found = row.find(key);
  return found != row.end() && found->is_number() ? found->get<double>() : fallback;
}

// Google Benchmark writes the spread of a constant counter as a bare nan,
// which is not JSON.
nlohmann::json ParseReport(std::ifstream& in) {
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

// Median rows when the runs were repeated, plain rows otherwise. The names
// are kept in the order in which the benchmarks were registered, whatever
// order the runs were interleaved in.
void Load(const char* path, std::map<std::string, Figure>& figures,
          std::vector<std::string>& order) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "ratio_table: cannot read %s\n", path);
    return;
  }
  const nlohmann::json report = ParseReport(in);
  if (report.is_discarded() || !report.contains("benchmarks")) {
    std::fprintf(stderr, "ratio_table: %s is not benchmark output\n", path);
    return;
  }
  std::map<std::string, Figure> plain;
  std::map<double, std::string> registered;
  for (const auto& row : report["benchmarks"]) {
    if (row.value("error_occurred", false)) continue;
    const std::string name = row.value("run_name", row.value("name", ""));
    const bool aggregate = row.value("run_type", "") == "aggregate";
    if (aggregate && row.value("aggregate_name", "") != "median") continue;
    Figure figure;
    figure.nanoseconds = ToNanoseconds(Number(row, "real_time", 0), row.value("time_unit", "ns"));
    figure.bytes = Number(row, "bytes", 0);
    figure.allocations = Number(row, "allocs", -1);
    figure.libraryNanoseconds = Number(row, "library_ns", -1);
    figure.rawNanoseconds = Number(row, "raw_ns", -1);
    figure.rateRatio = Number(row, "rate_ratio", -1);
    registered.emplace(
        Number(row, "family_index", 0) * 1e6 + Number(row, "per_family_instance_index", 0), name);
    (aggregate ? figures : plain)[name] = figure;
  }
  for (const auto& [name, figure] : plain) figures.emplace(name, figure);
  for (const auto& [index, name] : registered) order.push_back(name);
}

std::string Time(double nanoseconds) {
  char text[32];
  if (nanoseconds >= 1e4) {
    std::snprintf(text, sizeof text, "%.2f us", nanoseconds / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f ns", nanoseconds);
  }
  return text;
}

bool IsCase(const std::string& name) {
  return name.find_first_of("@#") == std::string::npos;
}

// The reply-burst rows (bench/discovery_burst.cpp): the two collectors'
// rates and CPU time per reply, and whether every burst kept every device.
void PrintBursts(int count, char** paths) {
  bool header = false;
  for (int i = 0; i < count; ++i) {
    std::ifstream in(paths[i]);
    const nlohmann::json report = ParseReport(in);
    if (report.is_discarded() || !report.contains("benchmarks")) continue;
    for (const auto& row : report["benchmarks"]) {
      if (!row.contains("library_kept")) continue;
      if (!header) {
        std::printf("\n%-30s %11s %11s %11s %11s  %s\n", "reply burst", "replies/s", "raw /s",
                    "CPU/reply", "raw CPU", "kept in every burst (fewest / sent)");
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
      std::printf("%-30s %11.0f %11.0f %11s %11s  %s\n", row.value("name", "").c_str(),
                  libraryNs > 0 ? 1e9 / libraryNs : 0, rawNs > 0 ? 1e9 / rawNs : 0,
                  Time(Number(row, "library_cpu_ns", 0)).c_str(),
                  Time(Number(row, "raw_cpu_ns", 0)).c_str(), kept);
    }
  }
}

// The hostile-reply row (bench/hostile_mix.cpp): valid replies kept under a
// load with padded replies against the same byte rate of garbage.
void PrintHostile(int count, char** paths) {
  for (int i = 0; i < count; ++i) {
    std::ifstream in(paths[i]);
    const nlohmann::json report = ParseReport(in);
    if (report.is_discarded() || !report.contains("benchmarks")) continue;
    for (const auto& row : report["benchmarks"]) {
      if (!row.contains("hostile_ratio")) continue;
      const double ratio = Number(row, "hostile_ratio", 0);
      std::printf("\n%-30s %9s %9s %9s %9s  %s\n", "hostile replies, valid kept", "of", "garbage",
                  "padded", "unguarded", "padded / garbage (goal >= 1.0)");
      std::printf("%-30s %9.0f %9.0f %9.0f %9.0f  %.3f %s\n", row.value("name", "").c_str(),
                  Number(row, "hostile_valid", 0), Number(row, "hostile_kept_garbage", 0),
                  Number(row, "hostile_kept_padded", 0), Number(row, "hostile_kept_unguarded", 0),
                  ratio, ratio >= 1.0 ? "met" : "MISSED");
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
void PrintSharedPort(int count, char** paths) {
  bool header = false;
  for (int i = 0; i < count; ++i) {
    std::ifstream in(paths[i]);
    const nlohmann::json report = ParseReport(in);
    if (report.is_discarded() || !report.contains("benchmarks")) continue;
    for (const auto& row : report["benchmarks"]) {
      const std::string name = row.value("name", "");
      if (!row.contains("shared_joined") || !IsCase(name)) continue;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ratio_table RESULTS.json...\n");
    return 2;
  }
  std::map<std::string, Figure> figures;
  std::vector<std::string> order;
  for (int i = 1; i < argc; ++i) Load(argv[i], figures, order);

  std::printf("%-38s %6s %10s %9s %7s  %-22s %s\n", "case", "bytes", "time/op", "MB/s", "allocs",
              "ratio", "goal");
  std::set<const Goal*> reported;
  int met = 0;
  int missed = 0;
  for (const std::string& name : order) {
    // Rows without a time of their own have a section of their own below.
    if (!IsCase(name) || figures[name].nanoseconds <= 0) continue;
    const Figure& figure = figures[name];
    // One line per comparison that the run measured; the case's own
    // figures on the first.
    std::vector<std::pair<Against, double>> ratios;
    for (const auto& [suffix, against] : {std::make_pair("@baseline", Against::kBaseline),
                                          std::make_pair("@protobuf", Against::kProtobuf)}) {
      const auto other = figures.find(name + suffix);
      if (other != figures.end()) {
        ratios.emplace_back(against, figure.nanoseconds / other->second.nanoseconds);
      }
    }
    if (figure.rateRatio >= 0) ratios.emplace_back(Against::kRaw, figure.rateRatio);
    const double nanoseconds =
        figure.libraryNanoseconds >= 0 ? figure.libraryNanoseconds : figure.nanoseconds;
    char allocCell[16] = "-";
    if (figure.allocations >= 0)
      std::snprintf(allocCell, sizeof allocCell, "%.0f", figure.allocations);
    if (ratios.empty()) ratios.emplace_back(Against::kBaseline, -1);
    bool first = true;
    for (const auto& [against, ratio] : ratios) {
      char ratioCell[40] = "";
      if (ratio >= 0)
        std::snprintf(ratioCell, sizeof ratioCell, "%5.2f %s", ratio, RatioText(against));
      std::string goalCell;
      if (const Goal* goal = ratio >= 0 ? FindGoal(name, against) : nullptr) {
        reported.insert(goal);
        const bool ok = Met(*goal, ratio);
        (ok ? met : missed) += 1;
        goalCell = GoalText(*goal) + (ok ? " met" : " MISSED");
      }
      if (first) {
        std::printf("%-38s %6.0f %10s %9.0f %7s  %-22s %s\n", name.c_str(), figure.bytes,
                    Time(nanoseconds).c_str(), figure.bytes * 1e3 / nanoseconds, allocCell,
                    ratioCell, goalCell.c_str());
      } else {
        std::printf("%-38s %6s %10s %9s %7s  %-22s %s\n", "", "", "", "", "", ratioCell,
                    goalCell.c_str());
      }
      first = false;
    }
  }
  for (const Goal& goal : kGoals) {
    if (reported.count(&goal) != 0) continue;
    ++missed;
    std::printf("%-38s %6s %10s %9s %7s  %-22s %s not measured\n", goal.name, "", "", "", "",
                RatioText(goal.against), GoalText(goal).c_str());
  }
  std::printf("\ngoals: %d met, %d missed\n", met, missed);

  bool header = false;
  for (const std::string& name : order) {
    const size_t mark = name.find('#');
    if (mark == std::string::npos) continue;
    const std::string whole = name.substr(0, mark);
    if (figures.count(whole) == 0) continue;
    if (!header) {
      std::printf("\n%-40s %10s %9s  %s\n", "part of a case", "time/op", "share",
                  "rate / raw rate without it");
      header = true;
    }
    const Figure& of = figures[whole];
    const double part = figures[name].nanoseconds;
    const double total = of.libraryNanoseconds >= 0 ? of.libraryNanoseconds : of.nanoseconds;
    char without[32] = "";
    if (of.rawNanoseconds >= 0 && total > part) {
      std::snprintf(without, sizeof without, "%.2f", of.rawNanoseconds / (total - part));
    }
    std::printf("%-40s %10s %8.1f%%  %s\n", name.c_str(), Time(part).c_str(), 100 * part / total,
                without);
  }
  PrintBursts(argc - 1, argv + 1);
  PrintHostile(argc - 1, argv + 1);
  PrintSharedPort(argc - 1, argv + 1);
  return 0;
}
