// Broadcasts one information request with the library and collects the
// replies with the library's receive socket until the expected number has
// arrived or a whole receive wait passes without one. Prints one JSON line:
// the replies received and the milliseconds from the send to the last one.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "zrcomm/zrcomm.h"

namespace {

using Clock = std::chrono::steady_clock;

// A receive that returns empty-handed after this long has waited out its
// whole second: nothing more is coming.
constexpr auto kQuiet = std::chrono::milliseconds(900);
constexpr auto kLimit = std::chrono::seconds(60);

double Milliseconds(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zrcomm_burst_collect REPLY_PORT EXPECTED\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const long expected = std::atol(argv[2]);

  ZrCommRecvSocket receiver(port);
  ZrCommSendSocket sender;
  ZrCommRequest request;
  request.type = 6;
  if (sender.BroadcastSend(request) != 0) {
    std::fprintf(stderr, "zrcomm_burst_collect: the request could not be sent\n");
    return 1;
  }
  const Clock::time_point sent = Clock::now();
  Clock::time_point last = sent;
  long received = 0;
  long refused = 0;
  ZrCommRequest reply;
  while (received < expected && Clock::now() - sent < kLimit) {
    const Clock::time_point waited = Clock::now();
    if (receiver.Receive(reply) == 0) {
      ++received;
      last = Clock::now();
    } else if (Clock::now() - waited >= kQuiet) {
      break;
    } else {
      ++refused;
    }
  }
  std::printf("{\"received\": %ld, \"refused\": %ld, \"collect_ms\": %.1f}\n", received, refused,
              Milliseconds(last - sent));
  return 0;
}
