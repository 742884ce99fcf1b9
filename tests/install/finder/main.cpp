// Calls the discovery layer alone, as a host program that finds devices
// does: opens an endpoint on a free port and closes it, and asks for the
// retry schedule; nothing is sent. Exits 0 when all holds.
#include <zrcomm/endpoint.h>
#include <zrcomm/retry.h>

#include <cstdio>

int main() {
  ZrEndpoint endpoint;
  ZrEndpointOptions anyPort;
  anyPort.port = 0;
  const ZrStatus opened = endpoint.Open(anyPort);
  if (!opened) return std::fprintf(stderr, "finder: %s\n", opened.reason.c_str()), 1;
  const int port = endpoint.Port();
  endpoint.Close();
  const size_t sends = ZrRetryTimes(ZrRetryPolicy{}, 3000, 1).size();
  if (port == 0 || sends == 0) return std::fprintf(stderr, "finder: no port or no schedule\n"), 1;
  std::printf("finder: opened the discovery layer's endpoint; %zu sends in 3 s\n", sends);
  return 0;
}
