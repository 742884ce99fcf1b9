// Read-modify-write of a device's network settings, confirmed by asking the
// device again.
#include "zrcomm/configure.h"

#include <algorithm>
#include <cstring>

#include "clock.h"
#include "zrcomm/layouts.h"

using zrcomm::discovery::MonotonicMs;

namespace {

constexpr int32_t kInformationType = 6;
constexpr int32_t kInformationReplyTypes[] = {6, 18};
constexpr int kBatch = 16;

ZrConfigureResult Failed(ZrStatus status) {
  ZrConfigureResult result;
  result.outcome = ZrConfigureOutcome::kFailed;
  result.status = std::move(status);
  return result;
}

bool InBody(const ZrLayout& layout, unsigned id) {
  return std::find(layout.body, layout.body + layout.bodyCount, id) !=
         layout.body + layout.bodyCount;
}

// Two members alike as a device would tell them apart: texts by their text,
// flags by being set, everything else byte for byte.
bool SameMember(const ZrFieldInfo& row, const unsigned char* a, const unsigned char* b) {
  switch (row.encoding) {
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared: {
      const size_t n = strnlen(reinterpret_cast<const char*>(a), row.memberSize);
      return n == strnlen(reinterpret_cast<const char*>(b), row.memberSize) &&
             std::memcmp(a, b, n) == 0;
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      return (a[0] != 0) == (b[0] != 0);
    default:
      return std::memcmp(a, b, row.memberSize) == 0;
  }
}

// The way to the device: a broadcast out of the interface its answer came
// in on, from our address there, so that it arrives whatever the device's
// own address is; a device reached where we cannot broadcast is asked at
// its address.
struct Way {
  in_addr to{};
  ZrRoute route;
};

ZrStatus WayTo(const ZrDevice& device, Way* way) {
  if (device.reaches.empty()) {
    return ZrStatus::Error(ZrErrc::kInvalidArgument, "the device has no address it answered from");
  }
  const ZrReach& reach = device.reaches.front();
  std::vector<ZrLocalAddress> locals;
  ZrStatus listed = ZrListLocalAddresses(&locals);
  if (!listed) return listed;
  for (const ZrLocalAddress& local : locals) {
    if (local.index == reach.interfaceIndex && local.up && local.canBroadcast) {
      way->to.s_addr = htonl(INADDR_BROADCAST);
      way->route = local.Route();
      return ZrStatus::Ok();
    }
  }
  way->to = reach.address;
  way->route = ZrRoute{};
  return ZrStatus::Ok();
}

}  // namespace

ZrConfigureResult ZrConfigure(ZrEndpoint& endpoint, const ZrDevice& device,
                              const ZrCommRequest& changes,
                              const std::vector<unsigned>& changedFields,
                              const ZrConfigureOptions& options) {
  const ZrLayout* layout = ZrFindLayout(options.type);
  if (layout == nullptr || layout->bodyCount == 0 || layout->channelBlock != nullptr) {
    return Failed(ZrStatus::Error(
        ZrErrc::kInvalidArgument,
        "request type " + std::to_string(options.type) + " carries no settings to change"));
  }
  if (options.retries < 0 || options.retries > 20) {
    return Failed(ZrStatus::Error(ZrErrc::kInvalidArgument, "retries must be 0 to 20, not " +
                                                                std::to_string(options.retries)));
  }
  if (options.answerMs < 1 || options.answerMs > 600000) {
    return Failed(ZrStatus::Error(
        ZrErrc::kInvalidArgument,
        "the answer wait must be 1 to 600000 ms, not " + std::to_string(options.answerMs)));
  }
  const ZrFieldInfo* identity = ZrFindField(options.identityField);
  const ZrFieldInfo* addressee = ZrFindField(options.addresseeField);
  if (identity == nullptr || addressee == nullptr || identity->scope != ZrFieldScope::kRequest ||
      addressee->scope != ZrFieldScope::kRequest || identity->memberSize != addressee->memberSize) {
    return Failed(
        ZrStatus::Error(ZrErrc::kInvalidArgument,
                        "fields " + std::to_string(options.identityField) + " and " +
                            std::to_string(options.addresseeField) +
                            " cannot name a device: they are not request members of one size"));
  }
  if (device.identity.size() != identity->memberSize) {
    return Failed(ZrStatus::Error(ZrErrc::kNotDiscovered, "the device has no identity of its own"));
  }
  if (changedFields.empty()) {
    return Failed(ZrStatus::Error(ZrErrc::kInvalidArgument, "no setting to change was named"));
  }
  for (unsigned id : changedFields) {
    const ZrFieldInfo* row = ZrFindField(id);
    if (row == nullptr || row->scope != ZrFieldScope::kRequest || !InBody(*layout, id)) {
      return Failed(ZrStatus::Error(
          ZrErrc::kInvalidArgument,
          "field " + std::to_string(id) +
              (row != nullptr ? " (" + std::string(row->member) + ")" : "") +
              " is not a setting of a type-" + std::to_string(options.type) + " request"));
    }
  }
  Way way;
  if (ZrStatus found = WayTo(device, &way); !found) return Failed(found);
  // Every device on the link answers a broadcast question: ask the one
  // device alone unless its address is what changes.
  const bool addressChanges = std::find(changedFields.begin(), changedFields.end(),
                                        options.addressField) != changedFields.end();
  const Way questionWay = addressChanges ? way : Way{device.reaches.front().address, ZrRoute{}};

  ZrConfigureResult result;
  // The device's own record: every member that is not changed goes out as
  // the device reported it.
  result.sent = device.Record();
  result.sent.type = options.type;
  result.sent.channels.clear();
  result.sent.channels2.clear();
  result.sent.channelCount = 0;
  std::memcpy(addressee->In(result.sent), device.identity.data(), device.identity.size());
  for (unsigned id : changedFields) {
    const ZrFieldInfo* row = ZrFindField(id);
    std::memcpy(row->In(result.sent), row->In(changes), row->memberSize);
  }
  std::vector<unsigned char> setting;
  if (ZrStatus composed = ZrComposeDatagram(result.sent, &setting); !composed)
    return Failed(composed);
  std::vector<unsigned char> question;
  ZrCommRequest ask;
  ask.type = kInformationType;
  if (ZrStatus composed = ZrComposeDatagram(ask, &question); !composed) return Failed(composed);

  // The members that an answer can confirm: those of the setting's body that
  // the information body carries back.
  const ZrLayout* answerLayout = ZrFindLayout(kInformationType);
  std::vector<const ZrFieldInfo*> checked;
  for (int i = 0; i < layout->bodyCount; ++i) {
    if (InBody(*answerLayout, layout->body[i])) checked.push_back(ZrFindField(layout->body[i]));
  }

  std::vector<ZrArrival> arrivals(kBatch);
  // Answers that waited in the endpoint from before (a discovery's late
  // replies) must not pass for the device's answer to this setting; they
  // are thrown away undecoded.
  const std::vector<int32_t> decodeNone;
  for (int stale = kBatch; stale == kBatch;) {
    ZrStatus status;
    stale = endpoint.Receive(0, arrivals.data(), kBatch, &status, &decodeNone);
  }
  // Only answers are decoded: a flood of other types costs a look each.
  const std::vector<int32_t> answerTypes(std::begin(kInformationReplyTypes),
                                         std::end(kInformationReplyTypes));
  bool answered = false;
  for (int attempt = 0; attempt <= options.retries; ++attempt) {
    result.attempts = attempt + 1;
    ZrStatus sent = endpoint.SendDatagram(setting.data(), setting.size(), way.to,
                                          options.devicePort, way.route);
    if (sent) {
      sent = endpoint.SendDatagram(question.data(), question.size(), questionWay.to,
                                   options.devicePort, questionWay.route);
    }
    if (!sent) {
      result.outcome = ZrConfigureOutcome::kFailed;
      result.status = std::move(sent);
      return result;
    }
    const int64_t until = MonotonicMs() + options.answerMs;
    for (int64_t now = MonotonicMs(); now < until; now = MonotonicMs()) {
      ZrStatus status;
      const int count = endpoint.Receive(static_cast<int>(until - now), arrivals.data(), kBatch,
                                         &status, &answerTypes);
      if (count < 0) {
        result.outcome = ZrConfigureOutcome::kFailed;
        result.status = std::move(status);
        return result;
      }
      bool confirmed = false;
      for (int i = 0; i < count && !confirmed; ++i) {
        const ZrArrival& arrival = arrivals[static_cast<size_t>(i)];
        if (arrival.outcome != ZrOutcome::kAccepted) continue;
        const ZrCommRequest& record = arrival.record;
        if (std::find(std::begin(kInformationReplyTypes), std::end(kInformationReplyTypes),
                      record.type) == std::end(kInformationReplyTypes) ||
            std::memcmp(identity->In(record), device.identity.data(), device.identity.size()) !=
                0) {
          continue;
        }
        answered = true;
        result.answer = record;
        result.differing.clear();
        for (const ZrFieldInfo* row : checked) {
          if (!SameMember(*row, row->In(record), row->In(result.sent)))
            result.differing.push_back(row);
        }
        confirmed = result.differing.empty();
      }
      if (confirmed) {
        result.outcome = ZrConfigureOutcome::kConfirmed;
        return result;
      }
    }
  }
  if (answered) {
    result.outcome = ZrConfigureOutcome::kNotConfirmed;
    std::string names;
    for (const ZrFieldInfo* row : result.differing)
      names += (names.empty() ? "" : ", ") + std::string(row->member);
    result.status =
        ZrStatus::Error(ZrErrc::kNotConfirmed, "the device answered with other values in " + names);
  } else {
    result.outcome = ZrConfigureOutcome::kNoAnswer;
    result.status =
        ZrStatus::Error(ZrErrc::kNoAnswer, "the device did not answer in " +
                                               std::to_string(result.attempts) + " attempts");
  }
  return result;
}

ZrConfigureResult ZrConfigureByIdentity(ZrEndpoint& endpoint, const std::deque<ZrDevice>& found,
                                        const std::vector<unsigned char>& identity,
                                        const ZrCommRequest& changes,
                                        const std::vector<unsigned>& changedFields,
                                        const ZrConfigureOptions& options) {
  const ZrDevice* device = ZrFindDevice(found, identity);
  if (device == nullptr) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : identity) {
      if (!text.empty()) text += ':';
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
    return Failed(ZrStatus::Error(ZrErrc::kNotDiscovered,
                                  "no device with the identity " + text + " was discovered"));
  }
  return ZrConfigure(endpoint, *device, changes, changedFields, options);
}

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
  }
  return "unknown";
}
