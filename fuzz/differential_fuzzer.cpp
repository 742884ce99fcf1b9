// The library's codec against the table interpreter of oracle/: arbitrary
// bytes are parsed by both, and each accepted record, given a channelCount
// and a type taken from the input, is composed by both. Results, records,
// composed bytes (also those left by a failed compose) and log lines must
// agree. The library's parser is reused across inputs, as the receiving
// socket reuses its own, and each accepted record is also copied into one
// host record kept from input to input, so that the reuse of channel nodes
// on both sides is exercised too.
// The receive socket's address text is held to inet_ntop on the first four
// bytes of every input.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "oracle/table_codec.h"
#include "support/record_members.h"
#include "zrcomm/address_text.h"
#include "zrcomm/log.h"
#include "zrcomm/udppacket.h"

namespace {

zroracle::LogLines* captured = nullptr;

void Capture(void*, const ZrLogLine& line) {
  if (captured != nullptr) captured->push_back(std::string(line.function) + "(): " + line.message);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "differential fuzzer: %s\n", what.c_str());
  std::abort();
}

void Compare(const zroracle::LogLines& library, const zroracle::LogLines& oracle,
             const char* what) {
  if (library == oracle) return;
  std::string text = std::string(what) + ": log lines differ\n library:";
  for (const std::string& line : library) text += "\n  " + line;
  text += "\n oracle:";
  for (const std::string& line : oracle) text += "\n  " + line;
  Fail(text);
}

void CompareComposes(const ZrCommRequest& request) {
  auto library = std::make_unique<UDPPacket>();
  auto oracle = std::make_unique<UDPPacket>();
  zroracle::LogLines libraryLog;
  zroracle::LogLines oracleLog;
  captured = &libraryLog;
  const int32_t libraryRc = library->UDPPacketCompose(request);
  captured = &oracleLog;
  const int32_t oracleRc = zroracle::TableCompose(*oracle, request);
  captured = nullptr;
  if (libraryRc != oracleRc) {
    Fail("compose results differ: " + std::to_string(libraryRc) + " and " +
         std::to_string(oracleRc));
  }
  Compare(libraryLog, oracleLog, "compose");
  if (library->Length() != oracle->Length() ||
      std::memcmp(library->Data(), oracle->Data(), static_cast<size_t>(library->Length())) != 0) {
    Fail("composed bytes differ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZrSetLogHandler(Capture, nullptr);
  return 0;
}

namespace {

void CompareAddressTexts(const uint8_t* data, size_t size) {
  in_addr address{};
  std::memcpy(&address, data, size < sizeof address ? size : sizeof address);
  char expected[INET_ADDRSTRLEN];
  char actual[zrcomm::detail::kAddressTextMax + 1];
  std::memset(actual, 0x7F, sizeof actual);
  inet_ntop(AF_INET, &address, expected, sizeof expected);
  const size_t length = zrcomm::detail::FormatAddress(address, actual);
  if (std::strcmp(expected, actual) != 0 || length != std::strlen(expected) ||
      actual[zrcomm::detail::kAddressTextMax] != 0x7F) {
    Fail(std::string("address texts differ: ") + expected + " and " + actual);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static UDPUnpacket* const parser = new UDPUnpacket;
  CompareAddressTexts(data, size);
  const int length =
      size > static_cast<size_t>(kZrMaxDatagram) ? kZrMaxDatagram + 1 : static_cast<int>(size);

  zroracle::LogLines libraryLog;
  zroracle::LogLines oracleLog;
  captured = &libraryLog;
  const int32_t libraryRc = parser->UDPUnpacketParse(data, length);
  captured = &oracleLog;
  auto expected = std::make_unique<ZrCommRequest>();
  const int32_t oracleRc = zroracle::TableParse(data, length, *expected, oracleLog);
  captured = nullptr;
  if (libraryRc != oracleRc) {
    Fail("parse results differ: " + std::to_string(libraryRc) + " and " + std::to_string(oracleRc));
  }
  Compare(libraryLog, oracleLog, "parse");
  if (libraryRc != kOk) return 0;

  auto decoded = std::make_unique<ZrCommRequest>();
  if (parser->UDPUnpacketGet(*decoded) != kOk) Fail("an accepted datagram was not handed out");
  const std::string difference = zrtest::FirstDifference(*expected, *decoded);
  if (!difference.empty()) Fail("decoded records differ: " + difference);
  // Read in place, the record is the one handed out.
  if (parser->UDPUnpacketView() == nullptr) Fail("an accepted datagram has no view");
  const std::string viewDifference = zrtest::FirstDifference(*expected, *parser->UDPUnpacketView());
  if (!viewDifference.empty()) Fail("the view differs from the record: " + viewDifference);
  // A host's record that every accepted datagram is copied into, holding
  // the channels of the one before, as in a receive loop.
  static ZrCommRequest* const reused = new ZrCommRequest;
  if (parser->UDPUnpacketGet(*reused) != kOk) Fail("an accepted datagram was not handed out");
  const std::string reusedDifference = zrtest::FirstDifference(*expected, *reused);
  if (!reusedDifference.empty()) Fail("records copied over others differ: " + reusedDifference);

  // The last two bytes steer the compose: a channelCount around the keys
  // decoded (negative ones included) and, sometimes, another type.
  const unsigned char steer = data[size - 1];
  const unsigned char type = data[size - 2];
  decoded->channelCount = static_cast<int32_t>(steer % 80) - 8;
  if (steer >= 200) decoded->channelCount = INT32_MAX - (steer - 200);
  if (type >= 0xE0) decoded->type = static_cast<int32_t>(type - 0xE0) - 2;
  // A text longer than a field carries makes the compose fail in the middle.
  if (type >= 0x70 && type < 0x80) std::memset(decoded->field58, 'x', sizeof decoded->field58);
  CompareComposes(*decoded);
  return 0;
}
