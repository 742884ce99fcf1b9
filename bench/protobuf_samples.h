// The benchmarks' samples as protocol buffers of the same content, filled
// from the sample records through the field catalogue: every field that the
// datagram carries is set in the message. Two forms of the same messages:
// protobuf's fastest for this content (same_content_best.proto: proto2,
// texts as bytes) and the proto3 form with texts as string, which protobuf
// checks to be UTF-8 (same_content.proto).
#ifndef ZRCOMM_BENCH_PROTOBUF_SAMPLES_H
#define ZRCOMM_BENCH_PROTOBUF_SAMPLES_H

#include <google/protobuf/message.h>

#include <memory>

#include "sample_requests.h"

namespace zrbench {

enum class ProtobufForm { kBest, kProto3 };

// A message of the sample's content, or null when the sample has no
// protobuf counterpart (only the information reply and type 3 have one).
std::unique_ptr<google::protobuf::Message> SameContent(const Sample& sample,
                                                       ProtobufForm form = ProtobufForm::kBest);

}  // namespace zrbench

#endif  // ZRCOMM_BENCH_PROTOBUF_SAMPLES_H
