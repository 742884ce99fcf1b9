// The web interface's HTTP side: the page assets, the live table as
// Server-Sent Events, the device page's data and its settings form, the
// exports and the session's capture, every request checked by Access, on
// a GuardedServer that holds clients to its limits before that.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_WEB_SERVER_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_WEB_SERVER_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/packet_log.h"
#include "profile/profile.h"
#include "ui/device_book.h"
#include "ui/session_loop.h"

namespace httplib {
class Server;
}

namespace zrtool {

// What a program that serves more than the page adds (the site service):
// its own token, more names for the Host check, paths that a GET may read
// without the token or Host check, and its own routes.
struct WebExtras {
  std::string token;                   // empty: a new random one
  std::vector<std::string> hostNames;  // "name" (the listening port added) or "name:port"
  std::vector<std::string> openPaths;
  std::function<void(httplib::Server&)> routes;
};

// A configuration's outcome as the page shows it.
Json ConfigureOutcomeJson(const Profile& profile, const ZrConfigureResult& result);

class WebServer {
 public:
  // `capture`: the session's bounded capture, which the page downloads.
  WebServer(DeviceBook& book, SessionLoop& loop, const Profile& profile, const PacketLog& capture);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Before Bind (or Route).
  void Extend(WebExtras extras);
  // Binds `address`:`port` (0: any free port), then routes as Route does.
  // Throws ToolError.
  void Bind(const std::string& address, int port);
  // Takes requests for `address`:`port` (its Host) with a new token,
  // without listening: for Answer alone.
  void Route(const std::string& address, int port);
  // The answer to one request received whole (the fuzz target's way in).
  std::string Answer(const std::string& request);
  const std::string& Token() const;
  // The address to open, with the token.
  std::string Url() const;
  // Serves until Stop, from another thread.
  void Serve();
  void Stop();
  // Serves from a thread of its own while `run` runs, and stops serving
  // when it returns or throws.
  void ServeDuring(const std::function<void()>& run);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_WEB_SERVER_H
