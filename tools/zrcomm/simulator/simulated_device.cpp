/*
 * Keeps one simulated device's information record and the datagram encoded from it. The
 * constructor derives the record from an address and a number. Apply copies setting members into
 * state_ and empties reply_ when something changed, and Reply encodes state_ again only when it
 * finds reply_ empty. State and reply stay in step because Apply is the one way to change the
 * record after construction.
 */
#include "simulator/simulated_device.h"

#include <zrcomm/catalogue.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/roles.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <zrcomm/carried_members.h>
#include "records/compose.h"

namespace zrtool {

namespace {

// Zeroing first leaves no old bytes behind a shorter text. A text of N bytes or more is cut to N
// and then has no terminating zero.
template <size_t N>
void SetText(char (&member)[N], const std::string& text) {
  std::memset(member, 0, N);
  std::memcpy(member, text.data(), std::min(text.size(), N));
}

template <size_t N>
void SetText(unsigned char (&member)[N], const std::string& text) {
  std::memset(member, 0, N);
  std::memcpy(member, text.data(), std::min(text.size(), N));
}

// A prefix with the locally administered bit set, then the address, so
// that identities look like MAC addresses and never collide within a run.
constexpr unsigned char kIdentityPrefix[2] = {0x02, 0x5A};
constexpr unsigned char kNetmask[4] = {255, 255, 255, 0};

}  // namespace

SimulatedDevice::SimulatedDevice(in_addr address, int number) : address_(address) {
  const std::string name = std::to_string(number);
  char padded[16];
  std::snprintf(padded, sizeof padded, "%04d", number);
  unsigned char addressBytes[4];
  // s_addr is in network order, so the bytes come out as in the dotted form.
  std::memcpy(addressBytes, &address.s_addr, sizeof addressBytes);

  state_.type = kZrInformationType;
  SetText(state_.field05, "zrcomm simulate");
  SetText(state_.srcAddr, ZrAddressText(address));
  std::memcpy(state_.field14, kIdentityPrefix, sizeof kIdentityPrefix);
  std::memcpy(state_.field14 + sizeof kIdentityPrefix, addressBytes, sizeof addressBytes);
  std::memcpy(state_.field12, state_.field14, sizeof state_.field12);
  state_.field15 = number;
  state_.field30 = 1;
  SetText(state_.field31, "ZRSIM-" + name);
  SetText(state_.field35, std::string("SIM") + padded);
  state_.field36 = 100 + number % 4;
  std::memcpy(state_.field07, addressBytes, sizeof addressBytes);
  std::memcpy(state_.field08, kNetmask, sizeof kNetmask);
  for (size_t i = 0; i < sizeof kNetmask; ++i) {
    state_.field09[i] = static_cast<unsigned char>(addressBytes[i] & kNetmask[i]);
  }
  // Replaces the host byte that the mask has just cleared.
  state_.field09[3] = 1;
  std::memcpy(state_.field10, state_.field09, sizeof state_.field10);
  SetText(state_.field11, std::string("sim-") + padded);
  SetText(state_.field13, "Simulated device " + name);
  SetText(state_.field80, ZRCOMM_VERSION);
}

bool SimulatedDevice::IsAddressee(const ZrCommRequest& request) const {
  const ZrFieldInfo* addressee = ZrFindField(kZrAddresseeFieldId);
  const ZrFieldInfo* identity = ZrFindField(kZrIdentityFieldId);
  // Comparing the sizes first keeps memcmp inside both members.
  return addressee->memberSize == identity->memberSize &&
         std::memcmp(addressee->In(request), identity->In(state_), identity->memberSize) == 0;
}

std::vector<std::string> SimulatedDevice::Apply(const ZrCommRequest& request) {
  std::vector<std::string> changed;
  for (const ZrFieldInfo* row : ZrBodyRows(request.type)) {
    const bool carried =
        row->presenceBit < 0 || (request.fieldMask & (1u << row->presenceBit)) != 0;
    if (!carried) continue;
    unsigned char* mine = row->In(state_);
    const unsigned char* theirs = row->In(request);
    // Equal values are skipped, so a request that repeats the present settings reports no change
    // and keeps the encoded reply.
    if (std::memcmp(mine, theirs, row->memberSize) == 0) continue;
    std::memcpy(mine, theirs, row->memberSize);
    changed.push_back(row->member);
  }
  if (!changed.empty()) reply_.clear();
  return changed;
}

const std::vector<unsigned char>& SimulatedDevice::Reply() {
  // Empty means not encoded yet. The caller gets a reference to the member itself, so a later
  // Apply that changes something empties what it refers to.
  if (reply_.empty()) reply_ = ComposeRequest(state_);
  return reply_;
}

}  // namespace zrtool
