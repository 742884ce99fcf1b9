// The requests that the benchmarks compose, send and parse, and their
// datagrams as the library composes them.
#ifndef ZRCOMM_BENCH_SAMPLE_REQUESTS_H
#define ZRCOMM_BENCH_SAMPLE_REQUESTS_H

#include <string>
#include <vector>

#include "zrcomm/records.h"

namespace zrbench {

struct Sample {
  std::string name;
  ZrCommRequest request;
  std::vector<unsigned char> datagram;  // the composed request
};

// An information request as a host broadcasts it: the header filled, the
// body's texts empty.
Sample InfoRequest();
// An information reply as a device sends it: every text at its capacity.
Sample InfoReply();
// A configuration request (type 3) with the given number of channels.
Sample ConfigRequest(int channels);
// An extended configuration (type 12) with the given number of channels in
// each map, each channel with a preset list.
Sample ExtendedConfig(int channelsPerMap);

// Every sample above that the codec benchmarks measure.
std::vector<Sample> CodecSamples();

}  // namespace zrbench

#endif  // ZRCOMM_BENCH_SAMPLE_REQUESTS_H
