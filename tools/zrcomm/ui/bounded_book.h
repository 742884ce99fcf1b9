// The rule that keeps a book of devices bounded however many identities a
// network shows: at most as many devices as a discovery keeps (new
// identities beyond that are turned away and counted), a device that misses
// enough rounds counts as gone, and one that misses many more is forgotten.
// Used by every long-running view that keeps devices across rounds; the
// owner holds the lock.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_BOUNDED_BOOK_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_BOUNDED_BOOK_H

#include <zrcomm/discovery.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace zrtool {

struct BookBound {
  // The discovery's own cap on the devices of one round.
  size_t capacity = static_cast<size_t>(ZrDiscoveryOptions{}.maxDevices);
  int goneAfter = 2;      // rounds in a row without an answer: no longer answering
  int forgetAfter = 100;  // rounds in a row without an answer: dropped (0: never)
};

template <class Entry>
class BoundedBook {
 public:
  struct Slot {
    Entry entry;
    int missed = 0;  // rounds in a row without an answer
    bool seenThisRound = false;
  };
  using Slots = std::map<std::string, Slot>;  // by identity text

  explicit BoundedBook(BookBound bound) : bound_(bound) {}

  // The slot of a device that answered in this round, made when it is new
  // (*made) and there is room; null, and counted, when the book is full.
  Slot* Seen(const std::string& identity, bool* made) {
    *made = false;
    auto found = slots_.find(identity);
    if (found == slots_.end()) {
      if (slots_.size() >= bound_.capacity) {
        ++turnedAway_;
        return nullptr;
      }
      found = slots_.emplace(identity, Slot{}).first;
      *made = true;
    }
    found->second.missed = 0;
    found->second.seenThisRound = true;
    return &found->second;
  }

  // After a round: `gone(identity, slot)` for each device that has just
  // missed goneAfter rounds, `forget(identity, slot)` for each that has
  // missed forgetAfter, just before it is dropped.
  template <class Gone, class Forget>
  void EndRound(Gone gone, Forget forget) {
    for (auto at = slots_.begin(); at != slots_.end();) {
      Slot& slot = at->second;
      if (slot.seenThisRound) {
        slot.seenThisRound = false;
        ++at;
        continue;
      }
      ++slot.missed;
      if (slot.missed == bound_.goneAfter) gone(at->first, slot);
      if (bound_.forgetAfter > 0 && slot.missed >= bound_.forgetAfter) {
        forget(at->first, slot);
        ++forgotten_;
        at = slots_.erase(at);
        continue;
      }
      ++at;
    }
  }

  const Slots& Devices() const { return slots_; }
  Slots& Devices() { return slots_; }
  const BookBound& Bound() const { return bound_; }
  // New identities refused because the book was full, and devices dropped
  // after forgetAfter rounds, since the start.
  int64_t TurnedAway() const { return turnedAway_; }
  int64_t Forgotten() const { return forgotten_; }

 private:
  BookBound bound_;
  Slots slots_;
  int64_t turnedAway_ = 0;
  int64_t forgotten_ = 0;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_BOUNDED_BOOK_H
