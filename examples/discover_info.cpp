// Discovers devices: broadcasts an information request (type 6) to UDP port
// 19999 and, for a few seconds, prints every reply that arrives: the address
// it came from and the members that an information datagram carries.
//
//   discover_info [reply-port [seconds]]
//
// Devices answer to the host's receiving port; which one that is, is agreed
// between the host and its devices (19998, as for the zrcomm tool and the
// simulator, unless given).
#include <syslog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zrcomm/catalogue.h>
#include <zrcomm/layouts.h>
#include <zrcomm/zrcomm.h>

namespace {

constexpr int kDefaultReplyPort = 19998;
constexpr int kDefaultSeconds = 3;

// The request-level fields of an information datagram in wire order, the
// common header and then the information body, as the library's layout
// table lists them; the catalogue row of each says which member of the
// decoded reply holds it and how.
std::vector<const ZrFieldInfo*> InformationFields() {
  std::vector<const ZrFieldInfo*> rows;
  int count = 0;
  const uint8_t* header = ZrHeaderFields(&count);
  for (int i = 0; i < count; ++i) rows.push_back(ZrFindField(header[i]));
  const ZrLayout* information = ZrFindLayout(6);
  if (information != nullptr) {
    for (int i = 0; i < information->bodyCount; ++i) {
      rows.push_back(ZrFindField(information->body[i]));
    }
  }
  return rows;
}

std::string MemberText(const ZrFieldInfo& row, const ZrCommRequest& reply) {
  const unsigned char* bytes = row.In(reply);
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      int32_t value = 0;
      std::memcpy(&value, bytes, sizeof value);
      return std::to_string(value);
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      return std::to_string(bytes[0]);
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kBytes: {
      const char* text = reinterpret_cast<const char*>(bytes);
      return '"' + std::string(text, strnlen(text, row.memberSize)) + '"';
    }
    default: {
      std::string hex;
      char byte[4];
      for (int i = 0; i < row.memberSize; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", bytes[i]);
        hex += byte;
      }
      return hex;
    }
  }
}

void PrintReply(const ZrCommRequest& reply, const std::vector<const ZrFieldInfo*>& fields) {
  std::printf("reply from %s\n", reply.srcAddr);
  for (const ZrFieldInfo* row : fields) {
    // Field 32 was replaced by the sender's address, printed above.
    if (row->In(reply) == reinterpret_cast<const unsigned char*>(reply.srcAddr)) continue;
    // A text sent only when not empty was not in the datagram when empty.
    if (row->omitWhenEmpty && row->In(reply)[0] == 0) continue;
    std::printf("  %-8s %s\n", row->member, MemberText(*row, reply).c_str());
  }
  std::fflush(stdout);
}

bool ParseNumber(const char* text, int low, int high, int& number) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  number = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int replyPort = kDefaultReplyPort;
  int seconds = kDefaultSeconds;
  if (argc > 3 || (argc > 1 && !ParseNumber(argv[1], 1, 65535, replyPort)) ||
      (argc > 2 && !ParseNumber(argv[2], 1, 60, seconds))) {
    std::fprintf(stderr, "usage: %s [reply-port (1-65535) [seconds (1-60)]]\n", argv[0]);
    return 2;
  }
  // The library logs its failures to the system log; show them here too.
  openlog("discover_info", LOG_PERROR, LOG_USER);

  // Bound before the request goes out, so that no early reply is missed. The
  // constructor cannot report a failed bind; opening again can.
  ZrCommRecvSocket replies(replyPort);
  if (replies.SocketOpen() != 0) return 1;

  ZrCommSendSocket sender;
  ZrCommRequest request;
  request.type = 6;
  if (sender.BroadcastSend(request) != 0) return 1;

  const std::vector<const ZrFieldInfo*> fields = InformationFields();
  int count = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    ZrCommRequest reply;
    // Each call waits at most about a second; -1 means nothing valid came.
    if (replies.Receive(reply) == 0) {
      PrintReply(reply, fields);
      ++count;
    }
  }
  std::printf("%d %s\n", count, count == 1 ? "reply" : "replies");
  closelog();
  return 0;
}
