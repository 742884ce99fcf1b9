// Read-modify-write of a device's network settings, confirmed by asking the
// device again, as a state machine that an event loop steps.
#include "zrcomm/configure.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "clock.h"
#include "range_text.h"
#include "run_steps.h"
#include "wake_event.h"
#include "zrcomm/identity.h"
#include "zrcomm/layouts.h"
#include "zrcomm/limits.h"
#include "zrcomm/record_compare.h"

using zrcomm::discovery::MonotonicMs;

namespace {

// Changes the network settings of one device by sending it a setting, asking for its information
// and comparing the answer with what was sent. Start checks the request, composes both datagrams
// and makes the first attempt; Step then reads answers and either finishes or sends again until
// the retries are spent. Run does this with its own loop, while a caller with an event loop waits
// on Descriptors for TimeoutMs and calls Step. Each ending goes through Finish, which fills the
// shared result and marks it done. Cancel only leaves a flag and a wake-up, which the next step
// acts on.
constexpr int kBatch = 16;

ZrStatus Invalid(std::string reason) {
  return ZrStatus::Error(ZrErrc::kInvalidArgument, std::move(reason));
}

bool InBody(const ZrLayout& layout, unsigned id) {
  return std::find(layout.body, layout.body + layout.bodyCount, id) !=
         layout.body + layout.bodyCount;
}

bool Contains(const std::vector<unsigned>& ids, unsigned id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Dereferences each row and its member, so neither may be null; an empty list gives an empty
// string.
std::string Names(const std::vector<const ZrFieldInfo*>& rows) {
  std::string names;
  for (const ZrFieldInfo* row : rows)
    names += (names.empty() ? "" : ", ") + std::string(row->member);
  return names;
}

// The host's address on the interface the device answered on: the one
// whose subnet holds the device's address, else the first.
const ZrLocalAddress* LocalOnLink(const std::vector<ZrLocalAddress>& locals, const ZrReach& reach) {
  // Stays null when the host has no address on that interface, a case that Begin handles by
  // routing on the interface index alone.
  const ZrLocalAddress* first = nullptr;
  for (const ZrLocalAddress& local : locals) {
    if (local.interfaceIndex != reach.interfaceIndex) continue;
    if (first == nullptr) first = &local;
    // A shift by 32 bits is undefined for a 32-bit value, so prefix 0 gets its own mask of 0,
    // which matches any address. Prefix 24 gives 0xffffff00, put into network order like the
    // addresses.
    const uint32_t mask = local.prefix == 0 ? 0 : htonl(~uint32_t{0} << (32 - local.prefix));
    // The exclusive or leaves the bits in which the two addresses differ; none may remain under
    // the mask.
    if (((local.address.s_addr ^ reach.address.s_addr) & mask) == 0) return &local;
  }
  return first;
}

}  // namespace

namespace {

// One way out to the device: always out of the interface its answer came
// in on, from the host's address there, so that neither the device's own
// address nor the host's routes decide the link.
struct Way {
  in_addr to{};
  ZrRoute route;
};

}  // namespace

// The device, the changes and the options are copied, but the endpoint is held by reference and
// must outlive this object. Cancel touches only the atomic flag and the wake-up descriptor, while
// the rest belongs to the thread that steps.
struct ZrConfiguration::Impl {
  Impl(ZrEndpoint& endpoint, const ZrDevice& device, const ZrCommRequest& changes,
       std::vector<unsigned> changedFields, ZrConfigureOptions options)
      : endpoint_(endpoint),
        device_(device),
        changes_(changes),
        changedFields_(std::move(changedFields)),
        options_(std::move(options)),
        arrivals_(kBatch),
        wakeFd_(zrcomm::discovery::OpenWakeEvent()) {}
  ~Impl() { zrcomm::discovery::CloseWakeEvent(wakeFd_); }

  ZrStatus Start();
  ZrStatus Run(const ZrRunHooks& hooks);
  std::vector<int> Descriptors() const;
  int TimeoutMs() const;
  ZrStatus Step();
  void Cancel();
  ZrStatus Begin();
  ZrStatus SendAttempt();
  void Take(const ZrArrival& arrival);
  void Finish(ZrConfigureOutcome outcome, ZrStatus status);
  void FinishUnanswered();
  void FinishInterrupted();

  ZrEndpoint& endpoint_;
  ZrDevice device_;
  ZrCommRequest changes_;
  std::vector<unsigned> changedFields_;
  ZrConfigureOptions options_;
  ZrConfigureResult result_;
  std::vector<unsigned char> setting_;
  std::vector<unsigned char> question_;
  // The members of the setting that the information body also carries; Take compares these and no
  // others.
  std::vector<const ZrFieldInfo*> checked_;
  std::vector<Way> ways_;  // [0] for the setting, [1] for the question
  // Null until Begin finds it; Take relies on it, and runs only after Begin has succeeded.
  const ZrFieldInfo* identityRow_ = nullptr;
  // Sized to a full batch from the start, because Receive writes straight into its elements.
  std::vector<ZrArrival> arrivals_;
  int64_t attemptEndsMs_ = 0;
  int64_t settleEndsMs_ = 0;  // 0 until the attempt's first answer with other values
  // Set before the checks run, so a start that failed is not tried again.
  bool started_ = false;
  bool done_ = false;
  // Reset for each attempt. It is needed because an empty list of differing members means a match
  // only after an answer has come.
  bool attemptAnswered_ = false;
  std::atomic<bool> cancelled_{false};
  int wakeFd_ = -1;
};

// Checks and sends nothing; a wrong argument shows only when Start runs.
ZrConfiguration::ZrConfiguration(ZrEndpoint& endpoint, const ZrDevice& device,
                                 const ZrCommRequest& changes, std::vector<unsigned> changedFields,
                                 ZrConfigureOptions options)
    : impl_(std::make_unique<Impl>(endpoint, device, changes, std::move(changedFields),
                                   std::move(options))) {}

ZrConfiguration::~ZrConfiguration() = default;

ZrStatus ZrConfiguration::Start() {
  return impl_->Start();
}

ZrStatus ZrConfiguration::Run(const ZrRunHooks& hooks) {
  return impl_->Run(hooks);
}

std::vector<int> ZrConfiguration::Descriptors() const {
  return impl_->Descriptors();
}

int ZrConfiguration::TimeoutMs() const {
  return impl_->TimeoutMs();
}

ZrStatus ZrConfiguration::Step() {
  return impl_->Step();
}

void ZrConfiguration::Cancel() {
  impl_->Cancel();
}

bool ZrConfiguration::Done() const {
  return impl_->done_;
}

// The reference lives as long as this object, and the result is final only once Done returns true.
const ZrConfigureResult& ZrConfiguration::Result() const {
  return impl_->result_;
}

void ZrConfiguration::Impl::Cancel() {
  // The flag is set before the wake-up, so that a loop woken by it already finds the flag.
  cancelled_.store(true);
  zrcomm::discovery::Wake(wakeFd_);
}

std::vector<int> ZrConfiguration::Impl::Descriptors() const {
  // The second descriptor lets Cancel end a wait in which no datagram arrives.
  return {endpoint_.Descriptor(), wakeFd_};
}

int ZrConfiguration::Impl::TimeoutMs() const {
  // Here -1 means that no timer is needed any more, while 0 asks for a call of Step at once.
  if (done_) return -1;
  if (!started_ || cancelled_.load()) return 0;
  // The settling time can shorten an attempt but not lengthen it. With an answer wait of 1000 ms
  // and a settling time of 200 ms, a differing answer at 300 ms ends the attempt at 500 ms, and
  // one at 900 ms ends it at 1000 ms.
  const int64_t ends =
      settleEndsMs_ != 0 ? std::min(settleEndsMs_, attemptEndsMs_) : attemptEndsMs_;
  const int64_t left = ends - MonotonicMs();
  return left <= 0 ? 0 : static_cast<int>(left);
}

void ZrConfiguration::Impl::Finish(ZrConfigureOutcome outcome, ZrStatus status) {
  result_.outcome = outcome;
  result_.status = std::move(status);
  done_ = true;
}

ZrStatus ZrConfiguration::Impl::Start() {
  // A second call changes nothing and returns Ok, even if the first one failed; the result still
  // tells how it ended.
  if (started_) return ZrStatus::Ok();
  started_ = true;
  if (cancelled_.load()) {
    FinishInterrupted();
    return ZrStatus::Ok();
  }
  ZrStatus begun = Begin();
  if (!begun) {
    // Begin may have finished already with a more exact outcome, such as a refusal, which must not
    // be overwritten.
    if (!done_) Finish(ZrConfigureOutcome::kFailed, begun);
    return begun;
  }
  return ZrStatus::Ok();
}

// Does all its checks before anything is sent. A plain error return is turned into a failed
// outcome by Start.
ZrStatus ZrConfiguration::Impl::Begin() {
  if (wakeFd_ < 0) return ZrStatus::Error(ZrErrc::kSystem, "cannot make the wake-up event");
  if (!ZrIsNetworkSettingType(options_.type)) {
    return Invalid("request type " + std::to_string(options_.type) +
                   " is no network setting: only types " + std::to_string(kZrNetworkSettingType) +
                   " and " + std::to_string(kZrNetworkSettingAltType) + " are");
  }
  const ZrLayout* layout = ZrFindLayout(options_.type);
  using zrcomm::discovery::RangeText;
  if (!kZrConfigureRetries.Holds(options_.retries)) {
    return Invalid("retries must be " + RangeText(kZrConfigureRetries) + ", not " +
                   std::to_string(options_.retries));
  }
  if (!kZrConfigureAnswerMs.Holds(options_.answerMs)) {
    return Invalid("the answer wait must be " + RangeText(kZrConfigureAnswerMs) + " ms, not " +
                   std::to_string(options_.answerMs));
  }
  // The upper bound keeps the settling time within one attempt; 0 ends the attempt as soon as a
  // differing answer has been processed.
  if (options_.settleMs < 0 || options_.settleMs > options_.answerMs) {
    return Invalid("the wait after an answer with other values must be 0 to the answer wait (" +
                   std::to_string(options_.answerMs) + " ms), not " +
                   std::to_string(options_.settleMs));
  }
  identityRow_ = ZrFindField(options_.identityField);
  const ZrFieldInfo* addressee = ZrFindField(options_.addresseeField);
  // The identity is copied from one member's form into the other, so both must be request members
  // of the same size.
  if (identityRow_ == nullptr || addressee == nullptr ||
      identityRow_->scope != ZrFieldScope::kRequest || addressee->scope != ZrFieldScope::kRequest ||
      identityRow_->memberSize != addressee->memberSize) {
    return Invalid("fields " + std::to_string(options_.identityField) + " and " +
                   std::to_string(options_.addresseeField) +
                   " cannot name a device: they are not request members of one size");
  }
  // The copy into the addressee and the comparison in Take both use the length of this identity,
  // so it has to fill the member exactly.
  if (device_.identity.size() != identityRow_->memberSize) {
    return ZrStatus::Error(ZrErrc::kNotDiscovered, "the device has no identity of its own");
  }
  if (device_.reaches.empty()) return Invalid("the device has no address it answered from");
  if (changedFields_.empty()) return Invalid("no setting to change was named");
  // Each id must belong to the body of this request type, since a change to another member would
  // not be sent as part of the setting.
  for (unsigned id : changedFields_) {
    const ZrFieldInfo* row = ZrFindField(id);
    if (row == nullptr || row->scope != ZrFieldScope::kRequest || !InBody(*layout, id)) {
      return Invalid("field " + std::to_string(id) +
                     (row != nullptr ? " (" + std::string(row->member) + ")" : "") +
                     " is not a setting of a type-" + std::to_string(options_.type) + " request");
    }
  }

  // The members that an answer can confirm are those of the setting's body
  // that the information body carries back; the others cannot be read, and
  // nothing is sent for them that the caller did not ask for.
  const ZrLayout* answerLayout = ZrFindLayout(kZrInformationType);
  for (int i = 0; i < layout->bodyCount; ++i) {
    const ZrFieldInfo* row = ZrFindField(layout->body[i]);
    (InBody(*answerLayout, row->id) ? checked_ : result_.unconfirmed).push_back(row);
  }
  const std::vector<const ZrFieldInfo*> unread =
      ZrUnreadSettingMembers(options_.type, changedFields_);
  if (!unread.empty() && !options_.sendUnreadAsRecorded) {
    return Invalid(Names(unread) + (unread.size() == 1 ? " is" : " are") + " sent by a type-" +
                   std::to_string(options_.type) +
                   " setting but not carried by the device's information, so what the device "
                   "holds there is unknown: name a value for it, or choose to send the "
                   "discovered record's value");
  }

  // The device's own record: every member that is not changed goes out as
  // the device reported it.
  result_.sent = device_.Record();
  // The discovered record carries the type and possibly the channels of an answer; the type is
  // replaced, and both channel maps are emptied together with their count so that they agree.
  result_.sent.type = options_.type;
  result_.sent.channels.clear();
  result_.sent.channels2.clear();
  result_.sent.channelCount = 0;
  // Names the device that the setting is for, which matters because the datagram may go out as a
  // broadcast that others receive too.
  std::memcpy(addressee->In(result_.sent), device_.identity.data(), device_.identity.size());
  // Copied after the device's own values, so that the caller's changes replace them.
  for (unsigned id : changedFields_) {
    const ZrFieldInfo* row = ZrFindField(id);
    std::memcpy(row->In(result_.sent), row->In(changes_), row->memberSize);
  }

  std::vector<ZrLocalAddress> locals;
  if (ZrStatus listed = ZrListLocalAddresses(&locals); !listed) return listed;
  ZrSettingContext context;
  context.device = &device_;
  context.locals = &locals;
  context.others = options_.others;
  // The findings are stored before the verdict, so the caller can read them whether the setting is
  // refused or goes ahead.
  result_.findings = ZrCheckSetting(result_.sent, changedFields_, context);
  if (ZrStatus verdict = ZrSettingVerdict(result_.findings, options_.force); !verdict) {
    // Finished here so that Start reports a refusal and not a general failure.
    Finish(ZrConfigureOutcome::kRefused, verdict);
    return verdict;
  }

  // Both datagrams are composed once, and each attempt sends the same bytes again.
  if (ZrStatus composed = ZrComposeDatagram(result_.sent, &setting_); !composed) return composed;
  ZrCommRequest ask;
  ask.type = kZrInformationType;
  if (ZrStatus composed = ZrComposeDatagram(ask, &question_); !composed) return composed;

  // The setting: a broadcast out of the device's interface, which arrives
  // whatever the device's address is; where the interface cannot
  // broadcast, at the device's address, still out of that interface. The
  // question: at the device's address out of that interface (on the link
  // even with no route to it, or a route by another link), or by the
  // setting's broadcast when the address is what changes, taking only the
  // answer of the device's identity.
  const ZrReach& reach = device_.reaches.front();
  const ZrLocalAddress* local = LocalOnLink(locals, reach);
  // Without a local address the route has only the interface index, and its source address stays
  // zero.
  ZrRoute route{in_addr{}, reach.interfaceIndex};
  if (local != nullptr) route = local->Route();
  Way direct{reach.address, route};
  Way broadcast = direct;
  // Both ways are the same direct one unless the local address is up and can broadcast.
  if (local != nullptr && local->up && local->canBroadcast) {
    broadcast.to.s_addr = htonl(INADDR_BROADCAST);
  }
  const bool addressChanges = Contains(changedFields_, options_.addressField);
  ways_ = {broadcast, addressChanges ? broadcast : direct};

  // Answers that waited in the endpoint from before (a discovery's late
  // replies) must not pass for the device's answer to this setting.
  for (int stale = kBatch; stale == kBatch;) {
    ZrReceived received = endpoint_.Receive(0, arrivals_.data(), kBatch);
    if (!received) return std::move(received.status);
    stale = received.count;
  }
  return SendAttempt();
}

// Serves the first attempt and the retries alike. It returns an error only while no setting has
// gone out; later failures are written to the result and the return is Ok.
ZrStatus ZrConfiguration::Impl::SendAttempt() {
  // Looked at again here, since Cancel may have been called while Begin was checking and
  // composing.
  if (cancelled_.load()) {
    FinishInterrupted();
    return ZrStatus::Ok();
  }
  ++result_.attempts;
  attemptAnswered_ = false;
  settleEndsMs_ = 0;
  ZrStatus sent = endpoint_.SendDatagram(setting_.data(), setting_.size(), ways_[0].to,
                                         options_.devicePort, ways_[0].route);
  // Nothing has been sent so far, so this is a plain failure, and the attempt is taken back to
  // leave the count at 0. A failed retry is different: an earlier setting may already have taken
  // effect.
  if (!sent && !result_.settingSent) {
    --result_.attempts;
    Finish(ZrConfigureOutcome::kFailed, sent);
    return sent;
  }
  // The question follows only a setting that was sent. If either send fails from here on, the
  // outcome is that the setting was sent but not confirmed.
  if (sent) {
    result_.settingSent = true;
    sent = endpoint_.SendDatagram(question_.data(), question_.size(), ways_[1].to,
                                  options_.devicePort, ways_[1].route);
  }
  if (!sent) {
    Finish(ZrConfigureOutcome::kSentNotConfirmed,
           ZrStatus::Error(sent.code, "sent, not confirmed: " + sent.reason, sent.detail));
    return ZrStatus::Ok();
  }
  // The answer wait begins after both datagrams have been sent.
  attemptEndsMs_ = MonotonicMs() + options_.answerMs;
  return ZrStatus::Ok();
}

// Answers are not matched to attempts, so a late answer to an earlier question counts for the
// current attempt.
void ZrConfiguration::Impl::Take(const ZrArrival& arrival) {
  if (arrival.outcome != ZrOutcome::kAccepted) return;
  const ZrCommRequest& record = arrival.record;
  // A broadcast question can bring answers from other devices; only the one with the identity
  // sought is taken.
  if (!ZrIsInformationReplyType(record.type) ||
      std::memcmp(identityRow_->In(record), device_.identity.data(), device_.identity.size()) !=
          0) {
    return;
  }
  attemptAnswered_ = true;
  ++result_.answers;
  result_.answer = record;
  result_.answeredFrom = ZrReach{arrival.from.sin_addr, ntohs(arrival.from.sin_port),
                                 arrival.interfaceIndex, arrival.interfaceName};
  // The list describes the latest answer alone. A new attempt does not clear it, so after a silent
  // last attempt it still names what the last answer showed.
  result_.differing.clear();
  for (const ZrFieldInfo* row : checked_) {
    if (!ZrSameMember(*row, row->In(record), row->In(result_.sent))) {
      result_.differing.push_back(row);
    }
  }
  // Only the first differing answer of an attempt starts the settling time; later ones do not
  // extend it.
  if (!result_.differing.empty() && settleEndsMs_ == 0) {
    settleEndsMs_ = MonotonicMs() + options_.settleMs;
  }
}

// Once started, returns Ok even when the configuration ends badly, so callers must look at Done
// and Result for the outcome.
ZrStatus ZrConfiguration::Impl::Step() {
  if (done_) return ZrStatus::Ok();
  if (!started_) return Start();
  if (cancelled_.load()) {
    FinishInterrupted();
    return ZrStatus::Ok();
  }
  // Reads on while batches come back full, so that waiting answers are judged before the deadlines
  // are checked.
  for (int count = kBatch; count == kBatch && !done_;) {
    const ZrReceived received = endpoint_.Receive(0, arrivals_.data(), kBatch);
    count = received.count;
    if (!received) {
      const ZrStatus& status = received.status;
      // An attempt that is still running has sent its setting, so a receive error leaves its
      // effect open and does not count as a plain failure.
      Finish(ZrConfigureOutcome::kSentNotConfirmed,
             ZrStatus::Error(status.code, "sent, not confirmed: " + status.reason, status.detail));
      return ZrStatus::Ok();
    }
    for (int i = 0; i < count; ++i) {
      Take(arrivals_[static_cast<size_t>(i)]);
      // Checked after each datagram, so a matching answer confirms at once, even if an earlier one
      // in the same attempt differed.
      if (attemptAnswered_ && result_.differing.empty()) {
        Finish(ZrConfigureOutcome::kConfirmed, ZrStatus::Ok());
        return ZrStatus::Ok();
      }
    }
  }
  // An answer with other values ends the attempt once it settled (the
  // setting may have been lost on the way); only an attempt without an
  // answer waits out its time.
  const int64_t now = MonotonicMs();
  if ((settleEndsMs_ != 0 && now >= settleEndsMs_) || now >= attemptEndsMs_) {
    // The first attempt is not a retry: with 2 retries, attempts 1 and 2 are followed by another,
    // and the third ends the run.
    if (result_.attempts > options_.retries) {
      FinishUnanswered();
      return ZrStatus::Ok();
    }
    return SendAttempt();
  }
  return ZrStatus::Ok();
}

void ZrConfiguration::Impl::FinishUnanswered() {
  // Answers are counted over all attempts, so a device that answered once with other values is
  // reported as not confirmed even if it was silent afterwards.
  if (result_.answers > 0) {
    Finish(ZrConfigureOutcome::kNotConfirmed,
           ZrStatus::Error(ZrErrc::kNotConfirmed,
                           "the device answered with other values in " + Names(result_.differing)));
  } else {
    Finish(ZrConfigureOutcome::kNoAnswer,
           ZrStatus::Error(ZrErrc::kNoAnswer,
                           "the device did not answer in " + std::to_string(result_.attempts) +
                               (result_.attempts == 1 ? " attempt" : " attempts")));
  }
}

void ZrConfiguration::Impl::FinishInterrupted() {
  // The text tells the caller whether the device may already have changed.
  Finish(ZrConfigureOutcome::kInterrupted,
         ZrStatus::Error(ZrErrc::kInterrupted, result_.settingSent
                                                   ? "interrupted after the setting was sent"
                                                   : "interrupted before the setting was sent"));
}

ZrStatus ZrConfiguration::Impl::Run(const ZrRunHooks& hooks) {
  // The hooks are checked before Start, so a bad set of hooks returns with nothing sent and the
  // configuration not started.
  if (ZrStatus checked = zrcomm::discovery::CheckRunHooks(hooks); !checked) return checked;
  if (ZrStatus started = Start(); !started) return started;
  zrcomm::discovery::Steps steps;
  steps.done = [this] { return done_; };
  steps.timeoutMs = [this] { return TimeoutMs(); };
  steps.step = [this] { return Step(); };
  steps.cancel = [this] { Cancel(); };
  // The returned status tells how the loop went; whether the device took the setting is found in
  // the result.
  return zrcomm::discovery::RunSteps(Descriptors(), steps, hooks);
}

// Finds the members of the setting that the device's information does not show and the caller did
// not name. For a type that is no network setting the list is empty, the same as when nothing is
// unread.
std::vector<const ZrFieldInfo*> ZrUnreadSettingMembers(int32_t type,
                                                       const std::vector<unsigned>& changedFields) {
  std::vector<const ZrFieldInfo*> unread;
  const ZrLayout* layout = ZrIsNetworkSettingType(type) ? ZrFindLayout(type) : nullptr;
  const ZrLayout* answerLayout = ZrFindLayout(kZrInformationType);
  if (layout == nullptr || answerLayout == nullptr) return unread;
  for (int i = 0; i < layout->bodyCount; ++i) {
    const unsigned id = layout->body[i];
    if (!InBody(*answerLayout, id) && !Contains(changedFields, id))
      unread.push_back(ZrFindField(id));
  }
  return unread;
}

ZrConfigureResult ZrConfigure(ZrEndpoint& endpoint, const ZrDevice& device,
                              const ZrCommRequest& changes,
                              const std::vector<unsigned>& changedFields,
                              const ZrConfigureOptions& options) {
  ZrConfiguration configuration(endpoint, device, changes, changedFields, options);
  (void)configuration.Run();  // the result carries the status
  // The result is copied out before the local configuration is destroyed.
  return configuration.Result();
}

ZrConfigureResult ZrConfigureByIdentity(ZrEndpoint& endpoint, const std::deque<ZrDevice>& found,
                                        const std::vector<unsigned char>& identity,
                                        const ZrCommRequest& changes,
                                        const std::vector<unsigned>& changedFields,
                                        const ZrConfigureOptions& options) {
  const ZrDevice* device = ZrFindDevice(found, identity);
  // Nothing is sent in this case, and only the status of the result is filled in.
  if (device == nullptr) {
    ZrConfigureResult result;
    result.status =
        ZrStatus::Error(ZrErrc::kNotDiscovered, "no device with the identity " +
                                                    ZrIdentityText(identity) + " was discovered");
    return result;
  }
  ZrConfigureOptions withOthers = options;
  // The other discovered devices go to the check of the setting, unless the caller supplied a
  // list. The options are copied first because the caller's are const.
  if (withOthers.others == nullptr) withOthers.others = &found;
  return ZrConfigure(endpoint, *device, changes, changedFields, withOthers);
}

// Gives the wording for people to read; the change log has its own hyphenated words. A value
// outside the enumeration gives "unknown" here.
const char* ZrConfigureOutcomeText(ZrConfigureOutcome outcome) {
  switch (outcome) {
    case ZrConfigureOutcome::kConfirmed:
      return "confirmed";
    case ZrConfigureOutcome::kNotConfirmed:
      return "not confirmed";
    case ZrConfigureOutcome::kNoAnswer:
      return "no answer";
    case ZrConfigureOutcome::kFailed:
      return "failed";
    case ZrConfigureOutcome::kSentNotConfirmed:
      return "sent, not confirmed";
    case ZrConfigureOutcome::kRefused:
      return "refused";
    case ZrConfigureOutcome::kInterrupted:
      return "interrupted";
  }
  return "unknown";
}
