/*
 * Collects the datagrams to decode from one of four sources and labels them with their origin.
 * ReadDatagrams picks the source; a capture goes through the pcap reader, while the other three
 * pass through Bounded, which enforces the size limit. Hex text is then decoded, whereas a file's
 * bytes are taken as they are.
 */
#include "capture/decode_input.h"

#include <arpa/inet.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/zrcomm.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "base/errors.h"
#include "records/record_json.h"
#if defined(ZRCOMM_HAVE_PCAP)
#include "pcap_reader.h"
#endif

namespace zrtool {

namespace {

std::string Bounded(std::istream& in, const std::string& source) {
  // Asks for one byte more than the limit, so that an excess shows: input of exactly 65536 bytes
  // passes, and 65537 are refused without reading the rest.
  std::string text(kMostDecodeInputBytes + 1, '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  // Shorter input ends the read early; gcount tells how much arrived, and the unused tail of the
  // buffer is cut off.
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMostDecodeInputBytes) {
    throw ToolError(source + " holds more than " + std::to_string(kMostDecodeInputBytes) +
                    " bytes; decode reads at most " + std::to_string(kMostDecodeInputBytes) +
                    " bytes of input (use --pcap for a capture)");
  }
  return text;
}

std::string EndpointText(uint32_t address, uint16_t port) {
  in_addr in{};
  in.s_addr = htonl(address);
  return ZrAddressText(in) + ":" + std::to_string(port);
}

std::vector<InputDatagram> CapturedDatagrams(const std::string& path) {
#if defined(ZRCOMM_HAVE_PCAP)
  std::vector<InputDatagram> datagrams;
  int skipped = 0;
  int packet = 0;
  std::string error;
  const bool read = ReadCapturedDatagrams(
      path,
      [&](const CapturedDatagram& captured) {
        // Counts the datagrams handed to this callback, from 1, rather than the capture's own
        // frame numbers. The destination port alone decides the label: the device port means a
        // request, and any other a reply.
        ++packet;
        datagrams.push_back(
            InputDatagram{"packet " + std::to_string(packet) + ", " +
                              EndpointText(captured.srcIpHostOrder, captured.srcPort) + " -> " +
                              EndpointText(captured.dstIpHostOrder, captured.dstPort) +
                              (captured.dstPort == kZrDevicePort ? " (request)" : " (reply)"),
                          captured.payload});
      },
      &skipped, &error);
  if (!read) throw ToolError("cannot read the capture " + path + ": " + error);
  if (datagrams.empty()) throw ToolError("the capture " + path + " holds no UDP/IPv4 datagram");
  return datagrams;
#else
  throw ToolError("this zrcomm was built without capture support (libpcap): cannot read " + path);
#endif
}

}  // namespace

std::vector<InputDatagram> ReadDatagrams(const DecodeSource& source) {
  // The order of these checks sets the precedence if several sources are filled in: pcap, then
  // file, then hex, then standard input.
  if (!source.pcap.empty()) return CapturedDatagrams(source.pcap);
  if (!source.file.empty()) {
    std::ifstream stream;
    std::istream* in = &std::cin;
    if (source.file != "-") {
      stream.open(source.file, std::ios::binary);
      if (!stream) throw ToolError("cannot read " + source.file);
      in = &stream;
    }
    const std::string bytes = Bounded(*in, source.file == "-" ? "standard input" : source.file);
    // The whole input is one datagram, so line breaks in it are data and not separators.
    return {InputDatagram{"", std::vector<unsigned char>(bytes.begin(), bytes.end())}};
  }
  if (!source.hex.empty()) {
    std::string text;
    for (const std::string& part : source.hex) text += (text.empty() ? "" : " ") + part;
    std::istringstream arguments(text);
    // The limit applies to the joined text, spaces included, and not to the decoded bytes.
    std::vector<unsigned char> datagram = FromHex(Bounded(arguments, "the arguments"));
    if (datagram.empty()) throw ToolError("no datagram given: the arguments hold no hex digits");
    return {InputDatagram{"", datagram}};
  }
  // Standard input: one datagram in hex a line, as encode and listen print them.
  std::istringstream lines(Bounded(std::cin, "standard input"));
  std::vector<InputDatagram> datagrams;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    const std::string origin = "line " + std::to_string(number);
    std::vector<unsigned char> datagram;
    try {
      datagram = FromHex(line);
    } catch (const ToolError& error) {
      // Rethrown with the line number, which FromHex is not given. One bad line refuses the whole
      // input.
      throw ToolError(origin + ": " + error.what());
    }
    if (!datagram.empty()) datagrams.push_back(InputDatagram{origin, datagram});
  }
  if (datagrams.empty()) {
    throw ToolError(
        "no datagram given: hex digits as arguments or on standard input (one datagram a line), "
        "--file or --pcap");
  }
  // Done after the loop, once it is known that no second datagram follows. A capture returned
  // earlier, so its single packet keeps its origin.
  if (datagrams.size() == 1) datagrams.front().origin.clear();
  return datagrams;
}

}  // namespace zrtool
