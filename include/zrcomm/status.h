// libzrcomm-discovery.
//
// What an operation of the discovery layer returns: success, or a code and
// one line that names what was wrong. Every operation that can fail returns
// a ZrStatus, or a result that carries one as its `status` member beside
// what it made (ZrReceived, ZrConfigureResult); neither may be ignored.
#ifndef ZRCOMM_STATUS_H
#define ZRCOMM_STATUS_H

#include <string>
#include <utility>

#include "zrcomm/export.h"

enum class ZrErrc : int {
  kOk = 0,
  kInvalidArgument,  // a port, address, timeout or count out of range
  kNoSuchInterface,  // no interface of that name or address
  kInterfaceDown,
  kAddressInUse,   // another program holds the port
  kSystem,         // a system call failed; detail is its errno
  kRefused,        // the codec refused a record or a datagram; detail is its result code
  kNotDiscovered,  // no device with that identity was found
  kClosed,         // the endpoint is not open
  kNoAnswer,       // the device did not answer
  kNotConfirmed,   // the device answered, but not with what was asked
  kInterrupted,    // cancelled before it was done
  kCheckRefused,   // the setting check refused a setting: see the reason
};

struct [[nodiscard]] ZrStatus {
  ZrErrc code = ZrErrc::kOk;
  int detail = 0;      // errno for kSystem and kAddressInUse, a ZrCommResult for kRefused
  std::string reason;  // empty on success

  bool ok() const { return code == ZrErrc::kOk; }
  explicit operator bool() const { return ok(); }

  static ZrStatus Ok() { return ZrStatus{}; }
  static ZrStatus Error(ZrErrc code, std::string reason, int detail = 0) {
    return ZrStatus{code, detail, std::move(reason)};
  }
};

// "invalid argument", "no such interface", ...
ZRCOMM_API const char* ZrErrcText(ZrErrc code);

#endif  // ZRCOMM_STATUS_H
