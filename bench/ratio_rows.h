// The rows of one comparison whose rounds a program timed itself (a burst
// collected both ways in turn, a case against another in the same round),
// in the form of Google Benchmark's aggregates of repetitions, so that the
// ratio table shows it as it shows the others: the median of the rounds'
// ratios and their spread, and each side's median time.
#ifndef ZRCOMM_BENCH_RATIO_ROWS_H
#define ZRCOMM_BENCH_RATIO_ROWS_H

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zrbench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Appends to `rows` the median, min and max rows of the comparison `name`
// ("X@Y"): ours and theirs are the two sides' times per operation in each
// round, in ns; the ratio of a round is ours / theirs, or theirs / ours for
// a rate. `extra` goes into the median row.
inline void AppendRatioRows(nlohmann::json& rows, const std::string& name,
                            const std::vector<double>& ours, const std::vector<double>& theirs,
                            bool rate, const nlohmann::json& extra = nlohmann::json::object()) {
  std::vector<double> ratios;
  for (size_t r = 0; r < ours.size() && r < theirs.size(); ++r) {
    const double over = rate ? theirs[r] : ours[r];
    const double under = rate ? ours[r] : theirs[r];
    if (under > 0) ratios.push_back(over / under);
  }
  if (ratios.empty()) return;
  const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
  const double family = static_cast<double>(rows.size());
  const std::pair<const char*, double> statistics[] = {
      {"median", Median(ratios)}, {"min", *least}, {"max", *most}};
  for (const auto& [statistic, ratio] : statistics) {
    nlohmann::json row = std::string(statistic) == "median" ? extra : nlohmann::json::object();
    row["name"] = name + "_" + statistic;
    row["run_name"] = name;
    row["run_type"] = "aggregate";
    row["aggregate_name"] = statistic;
    row["family_index"] = family;
    row["per_family_instance_index"] = 0;
    row["repetitions"] = ratios.size();
    row["real_time"] = Median(ours);
    row["time_unit"] = "ns";
    row["ours_ns"] = Median(ours);
    row["theirs_ns"] = Median(theirs);
    row[rate ? "rate_ratio" : "time_ratio"] = ratio;
    rows.push_back(std::move(row));
  }
}

}  // namespace zrbench

#endif  // ZRCOMM_BENCH_RATIO_ROWS_H
