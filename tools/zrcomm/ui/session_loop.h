// The web interface's own thread of discovery: rounds of discovery at an
// interval into the device book, "discover again" at once on request, and
// the settings that pages ask for, sent between rounds through the
// library's read-modify-write configuration on the same endpoint.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_SESSION_LOOP_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_SESSION_LOOP_H

#include <zrcomm/change_log.h>
#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>
#include <zrcomm/endpoint.h>

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "base/targets.h"
#include "records/record_json.h"
#include "ui/device_book.h"

namespace zrtool {

struct SessionTiming {
  int intervalMs = 3000;  // from the start of one round to the next
  int timeoutMs = 1500;   // how long each round collects answers
};

// What a program running the loop learns besides the device book, on the
// loop's thread: each round's devices and how long it took, the datagrams
// passed over, and each configuration as the change log records it.
struct SessionHooks {
  std::string program = "ui";  // as the change log names it
  std::function<void(const std::deque<ZrDevice>& devices, double seconds)> roundDone;
  std::function<void(const ZrArrival& arrival, const std::string& why)> ignored;
  std::function<void(const ZrChangeEntry& entry)> configured;
};

class SessionLoop {
 public:
  // Each setting sent is appended to `log` (closed: recorded nowhere).
  SessionLoop(ZrEndpoint& endpoint, DeviceBook& book, Targets targets, SessionTiming timing,
              ZrChangeLog& log, SessionHooks hooks = {});
  ~SessionLoop();
  SessionLoop(const SessionLoop&) = delete;
  SessionLoop& operator=(const SessionLoop&) = delete;

  // Runs rounds until Stop or a signal.
  void Run();

  // From any thread.
  void DiscoverAgain();
  void Stop();
  // Where and how often the rounds after this one ask.
  void SetRounds(Targets targets, SessionTiming timing);
  // The changes sent in this session, oldest first, as change-log entries.
  Json SessionChanges() const;
  // Sends the setting between rounds and waits for its outcome; the device
  // book takes the device's answer. `who`: the user the change log names
  // (empty: the login name). `force`: sent despite what the setting check
  // warns about (it still refuses what it refuses).
  ZrConfigureResult Configure(const ZrDevice& device, const ZrCommRequest& changes,
                              const std::vector<unsigned>& changed, const std::string& who = "",
                              bool force = false);

 private:
  struct Job {
    ZrDevice device;
    ZrCommRequest changes;
    std::vector<unsigned> changed;
    std::string who;
    bool force = false;
    std::promise<ZrConfigureResult> result;
  };
  void Wake();
  void Round();
  void RunJobs();
  bool Stopping();

  ZrEndpoint& endpoint_;
  DeviceBook& book_;
  Targets targets_;
  SessionTiming timing_;
  ZrChangeLog& log_;
  const SessionHooks hooks_;
  int wakeFd_ = -1;
  mutable std::mutex mutex_;
  std::deque<Job> jobs_;
  std::deque<std::string> session_;  // change-log lines
  ZrDiscovery* running_ = nullptr;   // the round's, while it runs
  bool again_ = false;
  bool stop_ = false;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_SESSION_LOOP_H
