#include "ui/access.h"

#include <cstdio>
#include <random>

namespace zrtool {

std::string NewAccessToken() {
  std::random_device source;  // /dev/urandom on Linux
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    token += part;
  }
  return token;
}

Access::Access(std::string token, std::vector<std::string> hosts, int port)
    : token_(std::move(token)),
      hosts_(std::move(hosts)),
      cookieName_("zrcomm_token_" + std::to_string(port)) {}

// In time that does not depend on where the texts first differ.
bool Access::Matches(const std::string& candidate) const {
  if (candidate.size() != token_.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < token_.size(); ++i) {
    difference |= static_cast<unsigned char>(candidate[i] ^ token_[i]);
  }
  return difference == 0;
}

std::string Access::CookieToken(const std::string& header) const {
  const std::string key = cookieName_ + "=";
  size_t at = 0;
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
    const size_t end = header.find(';', at);
    const std::string pair = header.substr(at, end == std::string::npos ? end : end - at);
    if (pair.compare(0, key.size(), key) == 0) return pair.substr(key.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

std::string Access::Refusal(const AccessRequest& request) const {
  bool hostKnown = false;
  for (const std::string& host : hosts_) hostKnown = hostKnown || request.host == host;
  if (!hostKnown) return "the Host header does not name this interface's address";
  const bool changes = request.method != "GET" && request.method != "HEAD";
  if (changes) {
    if (!Matches(request.headerToken)) {
      return std::string("a request that changes something needs the token in the ") +
             kTokenHeader + " header";
    }
    if (request.origin != "http://" + request.host) {
      return "a request that changes something must come from this interface's own page";
    }
    return "";
  }
  if (Matches(request.queryToken) || Matches(request.headerToken) ||
      Matches(CookieToken(request.cookieHeader))) {
    return "";
  }
  return "the access token is missing or wrong; open the address that zrcomm ui printed";
}

std::string Access::Cookie() const {
  return cookieName_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace zrtool
