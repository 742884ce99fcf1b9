/*
 * Runs discovery rounds and sends queued settings on one thread, the one that calls Run, so the
 * two never overlap on the shared endpoint. Callers on other threads leave their wish in members
 * guarded by mutex_ and then write to an eventfd, which ends the loop's wait early. Configure
 * queues a job and blocks on its future until RunJobs has sent the setting, or until Run, on its
 * way out, answers it with kClosed. Results flow into the device book, the change log, the
 * session's list and the hooks.
 */
#include "ui/session_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/roles.h>

#include <iostream>

#include "base/change_log_choice.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/event_loop.h"
#include "base/signals.h"

namespace zrtool {

namespace {

// The interfaces a round asks on, for the page's overview.
std::vector<std::string> InterfaceNames(const Targets& targets) {
  std::vector<ZrLocalAddress> locals;
  std::vector<std::string> names;
  if (ZrSelectInterfaces(targets.interfaces, &locals)) {
    for (const ZrLocalAddress& local : locals) names.push_back(local.interfaceName);
  }
  return names;
}

// The page lists the session's latest changes; the change log keeps all.
constexpr size_t kSessionChangesKept = 10000;

}  // namespace

SessionLoop::SessionLoop(ZrEndpoint& endpoint, DeviceBook& book, Targets targets,
                         SessionTiming timing, ZrChangeLog& log, SessionHooks hooks)
    : endpoint_(endpoint),
      book_(book),
      targets_(std::move(targets)),
      timing_(timing),
      log_(log),
      hooks_(std::move(hooks)) {
  // Non-blocking, because Run reads the eventfd after each wait even when the time simply ran out;
  // a blocking read would then hold the loop until somebody called Wake.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) throw ToolError("cannot make an eventfd for the web interface's loop");
}

SessionLoop::~SessionLoop() {
  close(wakeFd_);
}

void SessionLoop::Wake() {
  const uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // Already pending: the loop wakes anyway.
  }
}

void SessionLoop::DiscoverAgain() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    again_ = true;
  }
  Wake();
}

void SessionLoop::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Round sets and clears running_ under this same mutex, so the pointer cannot be cleared
    // between the test and the Cancel.
    if (running_ != nullptr) running_->Cancel();
  }
  Wake();
}

// The wake starts no round by itself, since again_ is left alone: the loop runs waiting jobs and
// keeps waiting for the start time it worked out from the earlier interval. The new targets and
// timing are read when the next round begins.
void SessionLoop::SetRounds(Targets targets, SessionTiming timing) {
  book_.SetInterfaces(InterfaceNames(targets));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    targets_ = std::move(targets);
    timing_ = timing;
  }
  Wake();
}

// Takes mutex_, which is not recursive, so it must not be called with that lock held.
bool SessionLoop::Stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_ || StopRequested();
}

// Blocks the calling thread until the loop's thread sets the result. Calling it from that thread,
// for instance inside a hook, would wait forever.
ZrConfigureResult SessionLoop::Configure(const ZrDevice& device, const ZrCommRequest& changes,
                                         const std::vector<unsigned>& changed,
                                         const std::string& who, bool force) {
  std::future<ZrConfigureResult> outcome;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested under the same lock as the queueing: a job is either in the queue before Run's last
    // sweep answers it, or refused here. None can slip in between and leave its caller waiting.
    if (stop_) {
      ZrConfigureResult stopped;
      stopped.status = ZrStatus::Error(ZrErrc::kClosed, "the web interface is stopping");
      return stopped;
    }
    jobs_.push_back(Job{device, changes, changed, who, force, {}});
    // The future is taken before the lock is released, because the loop may move the job out of
    // the queue right afterwards.
    outcome = jobs_.back().result.get_future();
  }
  Wake();
  return outcome.get();
}

Json SessionLoop::SessionChanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json changes = Json::array();
  for (const std::string& line : session_) changes.push_back(Json::parse(line));
  return changes;
}

// Takes one job at a time and holds the lock only to take it, so other threads can queue more or
// ask for a stop during the exchange with the device. Jobs added meanwhile are sent in the same
// call.
void SessionLoop::RunJobs() {
  for (;;) {
    Job job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    ZrConfigureOptions options;
    options.identityField = kZrIdentityFieldId;
    options.addresseeField = kZrAddresseeFieldId;
    // The page offers no field38, which devices never report: it goes out
    // as the discovered record holds it, and the outcome lists it as sent
    // but not confirmable.
    options.sendUnreadAsRecorded = true;
    options.force = job.force;
    ZrConfigureResult result =
        ZrConfigure(endpoint_, job.device, job.changes, job.changed, options);
    ZrChangeEntry entry =
        ZrChangeEntryOf(job.device, job.changes, job.changed, result, hooks_.program);
    if (!job.who.empty()) entry.user = job.who;
    entry.timeMs = ZrNowMsSinceEpoch();  // the same time in the log and for the hooks
    RecordChange(log_, entry, "zrcomm " + hooks_.program);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session_.push_back(ZrChangeLine(entry));
      if (session_.size() > kSessionChangesKept) session_.pop_front();
    }
    // Only these two outcomes update the book: the answer is packed into a copy of the job's
    // device, which is then reported as if a round had seen it.
    if (result.outcome == ZrConfigureOutcome::kConfirmed ||
        result.outcome == ZrConfigureOutcome::kNotConfirmed) {
      ZrDevice answered = job.device;
      answered.answer.Pack(result.answer);
      book_.Seen(answered);
    }
    if (hooks_.configured) hooks_.configured(entry);
    // Last, because it releases the caller waiting in Configure, who then finds the log, the
    // session's list and the book already up to date, and because the move gives the result away.
    job.result.set_value(std::move(result));
  }
}

void SessionLoop::Round() {
  const Clock::time_point started = Clock::now();
  ZrDiscoveryOptions options;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ApplyTargets(targets_, options);
    options.timeoutMs = timing_.timeoutMs;
  }
  options.requestType = kZrInformationType;
  options.identityField = kZrIdentityFieldId;
  options.onDevice = [this](const ZrDevice& device) { book_.Seen(device); };
  if (hooks_.ignored) options.onIgnored = hooks_.ignored;
  ZrDiscovery discovery(endpoint_, std::move(options));
  // This status hides the start time of the same name only within the if. A round that cannot
  // start returns without EndRound or the roundDone hook.
  if (const ZrStatus started = discovery.Start(); !started) {
    std::cerr << "zrcomm ui: " << started.reason << "\n";
    return;
  }
  {
    // Stop cancels the round from the serving threads.
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = &discovery;
  }
  ZrRunHooks hooks;
  hooks.stop = [this] { return Stopping(); };
  const ZrStatus ran = discovery.Run(hooks);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = nullptr;
  }
  if (!ran) std::cerr << "zrcomm ui: " << ran.reason << "\n";
  // A device that answered again within the round may have changed since.
  for (const ZrDevice& device : discovery.Devices()) book_.Seen(device);
  if (Stopping()) return;  // a round cut short is not one
  book_.EndRound();
  if (hooks_.roundDone) {
    const std::chrono::duration<double> took = Clock::now() - started;
    hooks_.roundDone(discovery.Devices(), took.count());
  }
}

void SessionLoop::Run() {
  book_.SetInterfaces(InterfaceNames(targets_));
  while (!Stopping()) {
    int intervalMs = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      intervalMs = timing_.intervalMs;
    }
    // Fixed before the round, so the interval counts from start to start: with 3000 ms and a round
    // that takes 1500 ms, about 1500 ms of waiting remain.
    const Clock::time_point next = After(intervalMs / 1000.0);
    Round();
    RunJobs();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A request made during the round has already set again_, so the wait ends at once and
        // another round follows. Several requests before this point make one round, as the flag
        // does not count them.
        if (stop_ || again_) {
          again_ = false;
          break;
        }
      }
      if (StopRequested() || MillisecondsUntil(next) == 0) break;
      WaitReadable({wakeFd_}, MillisecondsUntil(next));
      uint64_t count = 0;
      // Reading sets the eventfd's counter back to zero, however many wakes were added to it.
      // Without this it would stay readable and the loop would spin instead of waiting.
      if (read(wakeFd_, &count, sizeof count) < 0) {
        // Nothing was pending.
      }
      RunJobs();
    }
  }
  // Whoever still waits for a setting learns that none was sent.
  std::lock_guard<std::mutex> lock(mutex_);
  // Set here too because a signal ends the loop without Stop being called. From now on Configure
  // refuses at once instead of queueing a job that nobody would take.
  stop_ = true;
  for (Job& job : jobs_) {
    ZrConfigureResult stopped;
    stopped.status = ZrStatus::Error(ZrErrc::kClosed, "the web interface is stopping");
    job.result.set_value(std::move(stopped));
  }
  jobs_.clear();
}

}  // namespace zrtool
