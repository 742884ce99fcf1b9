/*
 * Keeps running totals under one mutex and renders them, with the device list the caller passes
 * in, as Prometheus text. RoundDone, Ignored and Configured add to the totals as things happen,
 * and Text reads them. The device families come from the argument alone, so Text writes them
 * before taking the lock; they and the totals may therefore belong to slightly different moments.
 */
#include "serve/metrics.h"

#include <cstdio>
#include <sstream>

namespace zrtool {

namespace {

void Family(std::ostringstream& out, const char* name, const char* type, const char* help) {
  out << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n";
}

std::string Number(double value, const char* format = "%.3f") {
  // A longer number would be cut by snprintf, not written past the end. A present-day time in
  // seconds, such as 1700000000.000, takes 14 characters.
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string PrometheusLabelValue(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Each input character is looked at once, so a backslash added here is not escaped again: a"b
    // becomes a\"b.
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void ServiceMetrics::RoundDone(const RoundFigures& figures) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++rounds_;
  secondsSum_ += figures.seconds;
  // Histogram buckets are cumulative. A round of 0.3 s raises the six from 0.5 to 30 and leaves
  // 0.1 and 0.25 alone; one of 40 s raises none and shows only in rounds_.
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    if (figures.seconds <= kBuckets[i]) ++bucketCounts_[i];
  }
  answers_ += figures.answers;
  rowsWritten_ += figures.rowsWritten;
  memberChanges_ += figures.memberChanges;
  // Set, not added: the conflicts are gauges of the last round.
  sharedAddresses_ = figures.sharedAddresses;
  outsideSubnet_ = figures.outsideSubnet;
}

void ServiceMetrics::Ignored(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first use of a reason creates its count at zero, so a reason has no series until it has
  // occurred.
  ++ignored_[reason];
}

void ServiceMetrics::Configured(const std::string& outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++configured_[outcome];
}

std::string ServiceMetrics::Text(const std::vector<DeviceState>& devices) const {
  std::ostringstream out;
  size_t answering = 0;
  for (const DeviceState& device : devices) answering += device.answering ? 1 : 0;
  Family(out, "zrcomm_devices", "gauge", "Devices in the inventory, by whether they answer.");
  out << "zrcomm_devices{state=\"answering\"} " << answering << "\n";
  out << "zrcomm_devices{state=\"not_answering\"} " << devices.size() - answering << "\n";

  Family(out, "zrcomm_device_up", "gauge", "1 while the device answers, 0 once it stopped.");
  // The format wants the samples of a family in one uninterrupted group, so the second family's
  // lines are gathered here while the first family's are written.
  std::string lastSeen;
  for (const DeviceState& device : devices) {
    const std::string labels = "{identity=\"" + PrometheusLabelValue(device.identity) +
                               "\",name=\"" + PrometheusLabelValue(device.name) + "\"}";
    out << "zrcomm_device_up" << labels << " " << (device.answering ? 1 : 0) << "\n";
    lastSeen += "zrcomm_device_last_seen_timestamp_seconds" + labels + " " +
                Number(static_cast<double>(device.lastSeenMs) / 1000.0) + "\n";
  }
  Family(out, "zrcomm_device_last_seen_timestamp_seconds", "gauge",
         "When the device last answered, in seconds since the epoch.");
  out << lastSeen;

  std::lock_guard<std::mutex> lock(mutex_);
  Family(out, "zrcomm_answers_total", "counter", "Answers of devices to the service's rounds.");
  out << "zrcomm_answers_total " << answers_ << "\n";
  Family(out, "zrcomm_ignored_datagrams_total", "counter",
         "Datagrams at the reply port that were no answer: refused (with the library's "
         "result) or passed over, by reason.");
  for (const auto& [reason, count] : ignored_) {
    out << "zrcomm_ignored_datagrams_total{reason=\"" << PrometheusLabelValue(reason) << "\"} "
        << count << "\n";
  }
  Family(out, "zrcomm_round_duration_seconds", "histogram",
         "How long each round of discovery took.");
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    // With %g the bounds read 0.1, 0.25 and 1; the default format would give 0.100 and 1.000 and
    // so name other series.
    out << "zrcomm_round_duration_seconds_bucket{le=\"" << Number(kBuckets[i], "%g") << "\"} "
        << bucketCounts_[i] << "\n";
  }
  // The +Inf bucket has to equal the count below; both print rounds_ under the same lock.
  out << "zrcomm_round_duration_seconds_bucket{le=\"+Inf\"} " << rounds_ << "\n";
  out << "zrcomm_round_duration_seconds_sum " << Number(secondsSum_, "%.6f") << "\n";
  out << "zrcomm_round_duration_seconds_count " << rounds_ << "\n";
  Family(out, "zrcomm_configurations_total", "counter",
         "Configurations made through the service, by outcome.");
  for (const auto& [outcome, count] : configured_) {
    out << "zrcomm_configurations_total{outcome=\"" << PrometheusLabelValue(outcome) << "\"} "
        << count << "\n";
  }
  Family(out, "zrcomm_member_changes_total", "counter",
         "Members of devices seen to change between rounds.");
  out << "zrcomm_member_changes_total " << memberChanges_ << "\n";
  Family(out, "zrcomm_conflicts", "gauge",
         "Devices in conflict at the last round: an address that another device also has, or "
         "an address outside the subnet of the link the device answered on.");
  out << "zrcomm_conflicts{kind=\"shared_address\"} " << sharedAddresses_ << "\n";
  out << "zrcomm_conflicts{kind=\"outside_subnet\"} " << outsideSubnet_ << "\n";
  Family(out, "zrcomm_inventory_rows_written_total", "counter",
         "Rows the inventory inserted, updated or deleted.");
  out << "zrcomm_inventory_rows_written_total " << rowsWritten_ << "\n";
  return out.str();
}

}  // namespace zrtool
