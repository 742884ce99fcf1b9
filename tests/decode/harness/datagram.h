// Hand-built datagrams for the decoder's tests: the magic, then fields
// appended one at a time, and the checksum field computed on request.
#ifndef ZRCOMM_TESTS_DECODE_HARNESS_DATAGRAM_H
#define ZRCOMM_TESTS_DECODE_HARNESS_DATAGRAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace zrdecode {

class Datagram {
 public:
  Datagram() : bytes_(kZrMagic, kZrMagic + kZrMagicSize) {}

  // A field whose length byte is the size of its data.
  Datagram& Field(unsigned id, const std::vector<unsigned char>& data) {
    bytes_.push_back(static_cast<unsigned char>(id));
    bytes_.push_back(static_cast<unsigned char>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  // A field of n bytes, all equal to fill.
  Datagram& Filled(unsigned id, size_t n, unsigned char fill = 'a') {
    return Field(id, std::vector<unsigned char>(n, fill));
  }
  Datagram& Text(unsigned id, const std::string& text) {
    return Field(id, std::vector<unsigned char>(text.begin(), text.end()));
  }
  // A value field: four bytes, most significant first.
  Datagram& Value(unsigned id, uint32_t value) {
    return Field(id,
                 {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});
  }
  // Bytes appended as they are, for fields that break the framing.
  Datagram& Bytes(const std::vector<unsigned char>& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  // The checksum field, covering every byte after the magic so far.
  Datagram& Checksum() {
    unsigned char sum = 0;
    for (size_t i = kZrMagicSize; i < bytes_.size(); ++i) sum ^= bytes_[i];
    return Checksum(sum);
  }
  Datagram& Checksum(unsigned char value) { return Field(kZrChecksumFieldId, {value}); }

  const unsigned char* data() const { return bytes_.data(); }
  int size() const { return static_cast<int>(bytes_.size()); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace zrdecode

#endif  // ZRCOMM_TESTS_DECODE_HARNESS_DATAGRAM_H
