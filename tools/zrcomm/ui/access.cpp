/*
 * Decides whether a web request is let in and says why when it is not. Refusal checks the Host
 * first, then goes by method: anything but GET and HEAD needs the header token and a matching
 * Origin, while reads pass with a public path, the token or a ticket. Tickets wait in a queue
 * under mutex_, in order of expiry.
 */
#include "ui/access.h"

#include <cstdio>
#include <random>

#include "ui/assets.h"

namespace zrtool {

namespace {

// In time that does not depend on where the texts first differ.
bool SameSecret(const std::string& candidate, const std::string& secret) {
  // Also keeps the loop, which runs over the secret's length, inside candidate.
  if (candidate.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < secret.size(); ++i) {
    difference |= static_cast<unsigned char>(candidate[i] ^ secret[i]);
  }
  return difference == 0;
}

}  // namespace

std::string NewAccessToken() {
  std::random_device source;  // /dev/urandom on Linux
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Eight digits and the terminator; the padding keeps leading zeros, so 255 gives 000000ff and
    // four parts always make 32 digits.
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    token += part;
  }
  return token;
}

bool IsPublicAsset(const std::string& path) {
  return path != "/index.html" && FindUiAsset(path) != nullptr;
}

Access::Access(std::string token, std::vector<std::string> hosts)
    : token_(std::move(token)), hosts_(std::move(hosts)) {}

bool Access::Matches(const std::string& candidate) const {
  return SameSecret(candidate, token_);
}

std::string Access::NewTicket() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tickets_.size() >= kTicketsWaiting) tickets_.pop_front();
  // One lifetime for all, with the time taken under the lock, keeps the earliest expiry in front,
  // which UseTicket relies on.
  tickets_.push_back(Ticket{NewAccessToken(), Clock::now() + kTicketLife});
  return tickets_.back().value;
}

bool Access::UseTicket(const std::string& ticket) {
  if (ticket.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  while (!tickets_.empty() && tickets_.front().expires <= now) tickets_.pop_front();
  for (auto at = tickets_.begin(); at != tickets_.end(); ++at) {
    if (SameSecret(ticket, at->value)) {
      // Found and erased under one lock, so two requests with the same ticket cannot both succeed.
      tickets_.erase(at);
      return true;
    }
  }
  return false;
}

std::string Access::Refusal(const AccessRequest& request) {
  bool hostKnown = false;
  for (const std::string& host : hosts_) hostKnown = hostKnown || request.host == host;
  if (!hostKnown) return "the Host header does not name this interface's address";
  const bool changes = request.method != "GET" && request.method != "HEAD";
  if (changes) {
    if (!Matches(request.headerToken)) {
      return std::string("a request that changes something needs the token in the ") +
             kTokenHeader + " header";
    }
    // An absent Origin is empty and so is refused as well.
    if (request.origin != "http://" + request.host) {
      return "a request that changes something must come from this interface's own page";
    }
    return "";
  }
  // The ticket comes last so that a request allowed on other grounds does not use it up.
  if (IsPublicAsset(request.path) || Matches(request.queryToken) || Matches(request.headerToken) ||
      UseTicket(request.ticket)) {
    return "";
  }
  return "the access token is missing or wrong; open the address that zrcomm ui printed";
}

}  // namespace zrtool
