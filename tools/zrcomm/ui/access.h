// Who may use the web interface: a request must carry the session's random
// token (in the query, in the header, or in the cookie that the first page
// sets), name the listening address as its Host (against DNS rebinding),
// and, when it changes something, carry the token in the header and come
// from the interface's own Origin (against cross-site requests).
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_ACCESS_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_ACCESS_H

#include <string>
#include <vector>

namespace zrtool {

constexpr const char* kTokenHeader = "X-Zrcomm-Token";
constexpr const char* kTokenQuery = "token";

// 32 hex digits from the system's random source.
std::string NewAccessToken();

struct AccessRequest {
  std::string method;
  std::string host;        // the Host header
  std::string origin;      // the Origin header, empty when absent
  std::string queryToken;  // the token query parameter
  std::string headerToken;
  std::string cookieHeader;  // the whole Cookie header
};

class Access {
 public:
  // `hosts`: the Host values that name the listening address.
  Access(std::string token, std::vector<std::string> hosts, int port);

  // Empty when allowed, else why the request is refused.
  std::string Refusal(const AccessRequest& request) const;

  // The Set-Cookie value that lets the page's own requests in.
  std::string Cookie() const;
  const std::string& Token() const { return token_; }

 private:
  bool Matches(const std::string& candidate) const;
  std::string CookieToken(const std::string& header) const;

  std::string token_;
  std::vector<std::string> hosts_;
  std::string cookieName_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_ACCESS_H
