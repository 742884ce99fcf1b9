/*
 * Turns a status code into a fixed English phrase through one switch, which hands back string
 * literals that callers must neither free nor modify.
 */
#include "zrcomm/status.h"

const char* ZrErrcText(ZrErrc code) {
  switch (code) {
    case ZrErrc::kOk:
      return "success";
    case ZrErrc::kInvalidArgument:
      return "invalid argument";
    case ZrErrc::kNoSuchInterface:
      return "no such interface";
    case ZrErrc::kInterfaceDown:
      return "interface down";
    case ZrErrc::kAddressInUse:
      return "port in use";
    case ZrErrc::kSystem:
      return "system call failed";
    case ZrErrc::kRefused:
      return "refused by the codec";
    case ZrErrc::kNotDiscovered:
      return "device not discovered";
    case ZrErrc::kClosed:
      return "endpoint closed";
    case ZrErrc::kNoAnswer:
      return "no answer";
    case ZrErrc::kNotConfirmed:
      return "not confirmed";
    case ZrErrc::kInterrupted:
      return "interrupted";
    case ZrErrc::kCheckRefused:
      return "refused by the setting check";
  }
  // The switch has no default, so a value outside its cases, such as an integer cast to ZrErrc,
  // ends here.
  return "unknown error";
}
