// What the site service tells Prometheus, in its text exposition format
// (version 0.0.4): the devices answering and not, each device's up and
// last sighting, answers and the datagrams passed over by reason, round
// durations, configurations by outcome, member changes, conflicts and the
// inventory's writes. Counters count from the service's start.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_METRICS_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_METRICS_H

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "serve/inventory.h"

namespace zrtool {

constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value as the text format wants it: \ " and line feed escaped.
std::string PrometheusLabelValue(const std::string& text);

struct RoundFigures {
  double seconds = 0;
  int64_t answers = 0;
  int64_t rowsWritten = 0;
  int64_t memberChanges = 0;
  int64_t sharedAddresses = 0;  // devices whose configured address another also has
  int64_t outsideSubnet = 0;    // devices answering from outside their link's subnet
};

class ServiceMetrics {
 public:
  void RoundDone(const RoundFigures& figures);
  void Ignored(const std::string& reason);
  void Configured(const std::string& outcome);

  // The whole exposition, with one up and last-seen series per device.
  std::string Text(const std::vector<DeviceState>& devices) const;

 private:
  static constexpr std::array<double, 8> kBuckets{0.1, 0.25, 0.5, 1, 2, 5, 10, 30};
  mutable std::mutex mutex_;
  int64_t rounds_ = 0;
  double secondsSum_ = 0;
  std::array<int64_t, kBuckets.size()> bucketCounts_{};
  int64_t answers_ = 0;
  int64_t rowsWritten_ = 0;
  int64_t memberChanges_ = 0;
  int64_t sharedAddresses_ = 0;
  int64_t outsideSubnet_ = 0;
  std::map<std::string, int64_t> ignored_;
  std::map<std::string, int64_t> configured_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_METRICS_H
