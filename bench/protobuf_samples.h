// The benchmarks' samples as protocol buffers of the same content
// (same_content.proto), filled from the sample records through the field
// catalogue: every field that the datagram carries is set in the message.
#ifndef ZRCOMM_BENCH_PROTOBUF_SAMPLES_H
#define ZRCOMM_BENCH_PROTOBUF_SAMPLES_H

#include <google/protobuf/message.h>

#include <memory>

#include "sample_requests.h"

namespace zrbench {

// A message of the sample's content, or null when the sample has no
// protobuf counterpart (only the information reply and type 3 have one).
std::unique_ptr<google::protobuf::Message> SameContent(const Sample& sample);

}  // namespace zrbench

#endif  // ZRCOMM_BENCH_PROTOBUF_SAMPLES_H
