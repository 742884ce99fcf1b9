// Who may use the web interface. Nothing that a browser would send on its
// own to another port of the same host (a cookie) is a credential: the page
// keeps the session's random token, which it was opened with, and sends it
// in a header; what the browser fetches by itself (the event stream, the
// downloads) carries a short-lived ticket that serves once. A request must
// also name the listening address as its Host (against DNS rebinding), and
// one that changes something must carry the token in the header and come
// from the interface's own Origin (against cross-site requests). The page's
// own scripts and styles hold nothing secret and need the Host only.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_ACCESS_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_ACCESS_H

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zrtool {

constexpr const char* kTokenHeader = "X-Zrcomm-Token";
constexpr const char* kTokenQuery = "token";
constexpr const char* kTicketQuery = "ticket";

// 32 hex digits from the system's random source.
std::string NewAccessToken();

struct AccessRequest {
  std::string method;
  std::string path;
  std::string host;         // the Host header
  std::string origin;       // the Origin header, empty when absent
  std::string queryToken;   // the token query parameter
  std::string headerToken;  // the X-Zrcomm-Token header
  std::string ticket;       // the ticket query parameter
};

class Access {
 public:
  // How long a ticket serves, and how many may wait at once (the oldest
  // are dropped beyond that).
  static constexpr std::chrono::seconds kTicketLife{30};
  static constexpr size_t kTicketsWaiting = 64;

  // `hosts`: the Host values that name the listening address.
  Access(std::string token, std::vector<std::string> hosts);

  // Empty when allowed, else why the request is refused. A ticket that
  // lets a request in is used up.
  std::string Refusal(const AccessRequest& request);

  // A new ticket for one request that the browser makes by itself.
  std::string NewTicket();
  const std::string& Token() const { return token_; }

 private:
  bool Matches(const std::string& candidate) const;
  bool UseTicket(const std::string& ticket);

  using Clock = std::chrono::steady_clock;
  struct Ticket {
    std::string value;
    Clock::time_point expires;
  };
  std::string token_;
  std::vector<std::string> hosts_;
  std::mutex mutex_;
  std::deque<Ticket> tickets_;
};

// Whether a path is one of the page's own scripts and styles (not the page
// itself), which hold nothing secret.
bool IsPublicAsset(const std::string& path);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_ACCESS_H
