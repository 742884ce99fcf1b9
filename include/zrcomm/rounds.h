// libzrcomm-discovery (headers alone, the C++ standard library only).
//
// Devices kept across rounds of discovery: which answered in this round,
// whose answer differs from the one before, which is gone after a number
// of rounds in a row without an answer, and which is forgotten after more.
// Bounded however many identities a network shows: a new identity beyond
// the capacity is turned away and counted. One rule for every program that
// discovers again and again (a watch, a page, a service); each keeps what
// it needs of a device in its own Entry.
//
// Not thread-safe: one owner, who holds any lock around it.
#ifndef ZRCOMM_ROUNDS_H
#define ZRCOMM_ROUNDS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "zrcomm/limits.h"

// The most rounds in a row without an answer that a limit may name.
inline constexpr int kZrMaxGoneAfter = 1000;
inline constexpr int kZrMaxForgetAfter = 1000000;

struct ZrRoundLimits {
  // Devices kept at most, 1 and up: by default as many as one discovery
  // keeps (ZrDiscoveryOptions::maxDevices).
  size_t capacity = kZrDefaultMaxDevices;
  // Rounds in a row without an answer after which a device is gone, 1 to
  // kZrMaxGoneAfter.
  int goneAfter = 3;
  // Rounds in a row without an answer after which it is dropped: 0 for
  // never, else goneAfter (dropped as it is gone) to kZrMaxForgetAfter.
  int forgetAfter = 0;
};

// True when the limits are within the ranges above.
constexpr bool ZrRoundLimitsValid(const ZrRoundLimits& limits) {
  return limits.capacity >= 1 && limits.goneAfter >= 1 && limits.goneAfter <= kZrMaxGoneAfter &&
         (limits.forgetAfter == 0 ||
          (limits.forgetAfter >= limits.goneAfter && limits.forgetAfter <= kZrMaxForgetAfter));
}

template <class Entry>
class ZrRounds {
 public:
  struct Slot {
    Entry entry{};
    std::string fingerprint;  // of the latest answer
    int missed = 0;           // rounds in a row without an answer
    bool gone = false;        // missed goneAfter rounds, and has not answered since
    bool seenThisRound = false;
  };
  using Slots = std::map<std::string, Slot>;  // by identity

  // What one answer was, for the device's book.
  struct Sighting {
    Slot* slot = nullptr;   // null: a new identity turned away, the book being full
    bool appeared = false;  // a new identity, kept
    bool back = false;      // it was gone
    bool changed = false;   // known, and its fingerprint differs from the latest
  };

  explicit ZrRounds(ZrRoundLimits limits = {}) : limits_(limits) {}

  // A device that answered in this round (again, perhaps, within it). The
  // fingerprint stands for what it said: equal texts for equal answers (a
  // digest will do). The slot is the device's, the fingerprint in it already
  // the new one.
  Sighting Seen(const std::string& identity, std::string fingerprint) {
    Sighting sighting;
    auto found = slots_.find(identity);
    if (found == slots_.end()) {
      if (slots_.size() >= limits_.capacity) {
        ++turnedAway_;
        return sighting;
      }
      found = slots_.emplace(identity, Slot{}).first;
      sighting.appeared = true;
    } else {
      sighting.back = found->second.gone;
      sighting.changed = found->second.fingerprint != fingerprint;
    }
    Slot& slot = found->second;
    slot.fingerprint = std::move(fingerprint);
    slot.missed = 0;
    slot.gone = false;
    slot.seenThisRound = true;
    sighting.slot = &slot;
    return sighting;
  }

  // A device known from before this book (a program's stored inventory):
  // not a sighting. Null when the book is full or the identity known.
  Slot* Restore(const std::string& identity, Entry entry, std::string fingerprint, bool gone) {
    if (slots_.size() >= limits_.capacity || slots_.count(identity) != 0) return nullptr;
    Slot& slot = slots_[identity];
    slot.entry = std::move(entry);
    slot.fingerprint = std::move(fingerprint);
    slot.gone = gone;
    slot.missed = gone ? limits_.goneAfter : 0;
    return &slot;
  }

  // Ends a round: each device that did not answer in it misses one more;
  // `gone(identity, slot)` for each that is gone now, `forget(identity,
  // slot)` for each that has missed forgetAfter, just before it is dropped.
  template <class Gone, class Forget>
  void EndRound(Gone gone, Forget forget) {
    for (auto at = slots_.begin(); at != slots_.end();) {
      Slot& slot = at->second;
      if (slot.seenThisRound) {
        slot.seenThisRound = false;
        ++at;
        continue;
      }
      if (slot.missed < kZrMaxForgetAfter) ++slot.missed;
      if (!slot.gone && slot.missed >= limits_.goneAfter) {
        slot.gone = true;
        gone(at->first, slot);
      }
      if (limits_.forgetAfter > 0 && slot.missed >= limits_.forgetAfter) {
        forget(at->first, slot);
        ++forgotten_;
        at = slots_.erase(at);
        continue;
      }
      ++at;
    }
  }

  // From the next round on; the devices kept stay, even beyond a smaller
  // capacity.
  void SetLimits(ZrRoundLimits limits) { limits_ = limits; }
  const ZrRoundLimits& Limits() const { return limits_; }

  const Slots& Devices() const { return slots_; }
  Slots& Devices() { return slots_; }
  // New identities refused because the book was full, and devices dropped
  // after forgetAfter rounds, since the start.
  int64_t TurnedAway() const { return turnedAway_; }
  int64_t Forgotten() const { return forgotten_; }

 private:
  ZrRoundLimits limits_;
  Slots slots_;
  int64_t turnedAway_ = 0;
  int64_t forgotten_ = 0;
};

#endif  // ZRCOMM_ROUNDS_H
