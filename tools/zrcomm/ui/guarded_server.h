// An HTTP server (cpp-httplib's routing and responses) that holds every
// client to limits before anyone looks at who it is: one thread receives the
// heads of every connection at once, each bounded in size and in time (a
// slow client is dropped, not waited for), with a bounded number of
// connections in all and from each address (a new one pushes out the
// oldest that has still not sent its head); a body too large is refused
// before it is read, and the connection closed. Only a whole head within
// the limits reaches a thread: the pages and requests have threads of
// their own, apart from the long-lived event streams, of which a bounded
// number may be open. One request per connection.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_GUARDED_SERVER_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_GUARDED_SERVER_H

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ui/request_head.h"

namespace zrtool {

struct ServerLimits {
  HeadLimits head;
  int headMs = 5000;                 // for the whole head to arrive
  int readMs = 5000;                 // for each part of a body and each write to go through
  size_t connections = 128;          // open at once
  size_t connectionsPerClient = 32;  // open at once from one address
  size_t workers = 8;                // threads that serve pages and requests
  size_t streams = 16;               // event streams open at once, a thread each
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ServerLimits limits);
  ~GuardedServer() override;
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;

  // Requests for this path are event streams.
  void SetStreamPath(std::string path) { streamPath_ = std::move(path); }
  // Binds `address`:`port` (0: any free one): the port, or -1.
  int Bind(const std::string& address, int port);
  // Serves until Stop, from another thread.
  void Serve();
  void Stop();

  // The answer to one request received whole, as a connection would get
  // it (for the fuzz target and tests): the head's limits, then routing.
  std::string Answer(const std::string& bytes);

  const ServerLimits& Limits() const { return limits_; }

 private:
  struct Pending;
  void Accept();
  void Dispatch(int fd, uint32_t client, RequestHead head);
  void Release(uint32_t client);

  const ServerLimits limits_;
  std::string streamPath_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<httplib::ThreadPool> pages_;
  std::unique_ptr<httplib::ThreadPool> streams_;
  std::mutex mutex_;
  size_t open_ = 0;                       // connections open, heads and served
  std::map<uint32_t, size_t> perClient_;  // by the client's address
  size_t streamsOpen_ = 0;
  std::map<uint64_t, std::unique_ptr<Pending>> heads_;  // by arrival, oldest first
  uint64_t arrivals_ = 0;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_GUARDED_SERVER_H
