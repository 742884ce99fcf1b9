// libzrcomm.
//
// Where libzrcomm's log lines go. By default every failure is logged with
// syslog(LOG_ERR, "source:line:function(): message") under the identity the
// host opened. A program may take the lines itself instead, and may collect
// the lines of its own calls on one thread to learn why a call failed.
#ifndef ZRCOMM_LOG_H
#define ZRCOMM_LOG_H

#include <string>
#include <vector>

#include "zrcomm/export.h"

// One log line, in its parts. The texts live only during the call.
struct ZrLogLine {
  const char* source;    // "udppacket", "zrcomm", ...
  int line;              // of the logging statement
  const char* function;  // its bare name
  const char* message;   // without the "source:line:function(): " prefix
};

// Receives every line in place of syslog, from whichever thread logs it.
using ZrLogHandler = void (*)(void* context, const ZrLogLine& line);

// Installs a handler for the whole process; a null handler restores syslog.
// The handler is the one global state of libzrcomm and libzrcomm-discovery:
// everything else lives in the objects a program makes.
// Safe to call from any thread; a line being logged meanwhile goes to the old
// or the new destination, whole.
ZRCOMM_API void ZrSetLogHandler(ZrLogHandler handler, void* context);

// Sends one line where the library's own lines go (the handler, or syslog
// in the library's form), and to the collectors alive on the thread: for a
// layer above the library that logs as the library does.
ZRCOMM_API void ZrWriteLog(const ZrLogLine& line);

// Collects, while it lives, every line that the library logs on the thread
// that created it; the lines still go to the handler or to syslog as well,
// unless a collector alive on the thread holds them (kHold): then they are
// collected only, for a caller that reports them its own way.
// Collectors nest: each line goes to every collector alive on the thread.
// Use one on one thread.
class ZRCOMM_API ZrLogCollector {
 public:
  enum Mode { kPassOn, kHold };
  explicit ZrLogCollector(Mode mode = kPassOn);
  ~ZrLogCollector();
  ZrLogCollector(const ZrLogCollector&) = delete;
  ZrLogCollector& operator=(const ZrLogCollector&) = delete;

  // The messages collected so far, in the order logged (innermost first,
  // as the codec logs), without their prefixes.
  const std::vector<std::string>& Messages() const { return messages_; }
  // The messages joined with "; ", for one line of text.
  std::string Joined() const;
  void Clear() { messages_.clear(); }

  // Called by the library for each line logged on this thread.
  void Add(const ZrLogLine& line);

 private:
  std::vector<std::string> messages_;
  ZrLogCollector* outer_;
  Mode mode_;
};

#endif  // ZRCOMM_LOG_H
