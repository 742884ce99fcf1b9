// The same discovery as bench_python.py's, from C++: broadcast, no retries,
// until `expect` devices answered or the timeout; prints "DEVICES SECONDS".
//   zrcomm_python_discover_baseline EXPECT TIMEOUT_MS
#include <zrcomm/discovery.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s EXPECT TIMEOUT_MS\n", argv[0]);
    return 2;
  }
  ZrEndpoint endpoint;
  ZrEndpointOptions endpointOptions;
  endpointOptions.receiveBufferBytes = 1 << 22;  // as the Python module asks
  if (ZrStatus opened = endpoint.Open(endpointOptions); !opened) {
    std::fprintf(stderr, "%s\n", opened.reason.c_str());
    return 1;
  }
  ZrDiscoveryOptions options;
  options.expect = std::atoi(argv[1]);
  options.timeoutMs = std::atoi(argv[2]);
  options.retry.retries = 0;
  const auto start = std::chrono::steady_clock::now();
  ZrDiscovery discovery(endpoint, options);
  if (ZrStatus ran = discovery.Run(); !ran) {
    std::fprintf(stderr, "%s\n", ran.reason.c_str());
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%zu %.6f\n", discovery.Devices().size(), took.count());
  return 0;
}
