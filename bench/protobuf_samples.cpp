/*
 * Builds a protobuf message holding the same content as a sample, so that both formats can be
 * compared on equal data. The sample's datagram decides which request-level fields are set, while
 * the values come from the sample's record. Catalogue rows link the two sides: a row's id is also
 * the protobuf field number, and reflection lets the same code fill either form of the messages.
 */
#include "protobuf_samples.h"

#include <google/protobuf/descriptor.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "same_content.pb.h"
#include "same_content_best.pb.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/layouts.h"
#include "zrcomm/udppacket.h"

namespace zrbench {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The ids of the fields that a datagram carries, in the order they come.
std::vector<unsigned> CarriedIds(const std::vector<unsigned char>& datagram) {
  std::vector<unsigned> ids;
  // Each field is an id byte, a length byte and the value, so a length of 4 moves offset by 6. The
  // bound keeps the length byte readable, and a zero length still advances by 2, so the walk ends.
  for (size_t offset = kZrMagicSize; offset + 1 < datagram.size();
       offset += 2 + datagram[offset + 1]) {
    ids.push_back(datagram[offset]);
  }
  return ids;
}

// Stops the program instead of skipping the field, since a message with less content would make
// the comparison unequal.
[[noreturn]] void Unmatched(unsigned id) {
  std::fprintf(stderr, "same_content.proto has no field %u\n", id);
  std::abort();
}

// Sets the message's field numbered like the catalogue row from the
// member's bytes, as the datagram carries them.
void SetField(Message& message, const ZrFieldInfo& row, const unsigned char* member) {
  const FieldDescriptor* field = message.GetDescriptor()->FindFieldByNumber(row.id);
  if (field == nullptr) Unmatched(row.id);
  const Reflection* reflection = message.GetReflection();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      int32_t value;
      // Copied because a byte pointer gives no promise of alignment for a direct int32_t read.
      std::memcpy(&value, member, sizeof value);
      reflection->SetInt32(&message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      uint32_t value;
      std::memcpy(&value, member, sizeof value);
      reflection->SetUInt32(&message, field, value);
      break;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      reflection->SetBool(&message, field, member[0] != 0);
      break;
    case FieldDescriptor::CPPTYPE_STRING: {
      // Both string and bytes fields arrive here. Text ends at its first NUL or at the member's
      // full size, so "device-7" gives 8 bytes; other encodings keep the whole member, zeros
      // included.
      const bool text =
          row.encoding == ZrEncoding::kText || row.encoding == ZrEncoding::kTextCleared;
      const size_t size =
          text ? strnlen(reinterpret_cast<const char*>(member), row.memberSize) : row.memberSize;
      reflection->SetString(&message, field,
                            std::string(reinterpret_cast<const char*>(member), size));
      break;
    }
    default:
      Unmatched(row.id);
  }
}

// The request-level fields that the datagram carries.
void SetRequestFields(Message& message, const Sample& sample) {
  for (unsigned id : CarriedIds(sample.datagram)) {
    const ZrFieldInfo* row = ZrFindField(id);
    // Channel ids also turn up in the walk; they belong to a channel, not to the request record.
    if (row == nullptr || row->scope != ZrFieldScope::kRequest) continue;
    SetField(message, *row, row->In(sample.request));
  }
}

// The channel fields of one channel block of the sample's layout.
void SetChannelFields(Message& message, const ZrChConf& channel) {
  const ZrLayout* layout = ZrFindLayout(3);
  for (int i = 0; i < layout->channelBlockCount; ++i) {
    const ZrFieldInfo* row = ZrFindField(layout->channelBlock[i]);
    SetField(message, *row, row->In(channel));
  }
}

// A template because add_channels exists only on the concrete generated class, not on Message.
template <typename Reply, typename Configuration>
std::unique_ptr<Message> Filled(const Sample& sample) {
  if (sample.request.type == 6) {
    auto message = std::make_unique<Reply>();
    SetRequestFields(*message, sample);
    return message;
  }
  if (sample.request.type == 3) {
    auto message = std::make_unique<Configuration>();
    SetRequestFields(*message, sample);
    for (const auto& [key, channel] : sample.request.channels) {
      // With channelCount 16 only keys 0 to 15 are added; walking the map bounds the work by its
      // entries, however large channelCount is.
      if (key >= 0 && key < sample.request.channelCount) {
        SetChannelFields(*message->add_channels(), channel);
      }
    }
    return message;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Message> SameContent(const Sample& sample, ProtobufForm form) {
  if (form == ProtobufForm::kBest) {
    return Filled<best::InformationReply, best::Configuration>(sample);
  }
  return Filled<InformationReply, Configuration>(sample);
}

}  // namespace zrbench
