// zrcomm decode: show a datagram field by field, with ZrDecoder's verdict.
#include <zrcomm/datagram.h>
#include <zrcomm/layouts.h>
#include <zrcomm/udppacket.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/cli.h"
#include "display/field_value.h"
#include "display/field_walk.h"
#include "display/hex.h"
#include "display/table.h"
#include "records/carried_members.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

struct DecodeOptions {
  std::vector<std::string> hex;
  std::string file;
  bool json = false;
};

std::vector<unsigned char> ReadDatagram(const DecodeOptions& options) {
  if (!options.file.empty()) {
    std::ifstream stream;
    std::istream* in = &std::cin;
    if (options.file != "-") {
      stream.open(options.file, std::ios::binary);
      if (!stream) throw ToolError("cannot read " + options.file);
      in = &stream;
    }
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(*in),
                                      std::istreambuf_iterator<char>());
  }
  std::string text;
  if (options.hex.empty()) {
    std::ostringstream all;
    all << std::cin.rdbuf();
    text = all.str();
  } else {
    for (const std::string& part : options.hex) text += (text.empty() ? "" : " ") + part;
  }
  std::vector<unsigned char> datagram = FromHex(text);
  if (datagram.empty()) {
    throw ToolError("no datagram given: hex digits as arguments or on standard input, or --file");
  }
  return datagram;
}

std::string RuleCell(const WalkedField& field) {
  if (field.length < 0) return "no length byte";
  if (field.cutShort) return "runs past the end";
  std::string rule;
  if (field.isChecksum) {
    rule = "exactly 1";
  } else if (field.row != nullptr) {
    rule = LengthRuleText(*field.row);
  } else {
    return "-";
  }
  return rule + (field.breaksRule ? ", BROKEN" : ", ok");
}

std::string MemberCell(const WalkedField& field) {
  if (field.isChecksum) return "(checksum)";
  if (field.row == nullptr) return "(no rule; stepped over)";
  if (field.row->encoding == ZrEncoding::kMapSwitch) return "(channel map switch)";
  return MemberPath(field);
}

std::string ByteText(unsigned char byte) {
  return "0x" + ToHex(&byte, 1);
}

void PrintFields(std::ostream& out, const std::vector<unsigned char>& datagram,
                 const DatagramWalk& walk) {
  out << "datagram: " << datagram.size() << " bytes";
  if (datagram.size() < static_cast<size_t>(kZrMagicSize)) {
    out << ", shorter than the " << kZrMagicSize << "-byte magic\n";
    return;
  }
  if (!walk.magicMatches) {
    out << ", magic " << ToHex(datagram.data(), kZrMagicSize) << " is not "
        << ToHex(kZrMagic, kZrMagicSize) << "\n";
    return;
  }
  out << ", magic ok\n";
  Table table({"offset", "id", "length", "member", "value", "rule"});
  for (const WalkedField& field : walk.fields) {
    table.AddRow({std::to_string(field.offset), std::to_string(field.id),
                  field.length < 0 ? "-" : std::to_string(field.length), MemberCell(field),
                  FieldValueText(field), RuleCell(field)});
  }
  table.Print(out);
}

// The checksum as the walk shows it: the last checksum field that frames,
// next to what the bytes before it add up to.
void PrintChecksum(std::ostream& out, const std::vector<unsigned char>& datagram,
                   const DatagramWalk& walk) {
  const WalkedField* checksum = nullptr;
  for (const WalkedField& field : walk.fields) {
    if (field.isChecksum && field.length == 1 && !field.cutShort) checksum = &field;
  }
  if (checksum == nullptr) {
    out << "checksum: none\n";
    return;
  }
  const unsigned char computed = ChecksumBefore(datagram.data(), checksum->offset);
  out << "checksum: received " << ByteText(checksum->data[0]) << ", computed " << ByteText(computed)
      << (checksum->data[0] == computed ? " (match)" : " (MISMATCH)") << "\n";
}

void PrintVerdict(std::ostream& out, const ZrStatus& verdict, const ZrCommRequest& record) {
  out << "result: ";
  if (verdict) {
    out << ZrResultName(kOk) << " (" << kOk << "), accepted, a type-" << record.type
        << " request\n";
  } else {
    out << verdict.reason << "\n";
  }
}

int RunDecode(const DecodeOptions& options) {
  const std::vector<unsigned char> datagram = ReadDatagram(options);
  ZrDecoder decoder;
  ZrCommRequest record;
  const ZrStatus verdict = decoder.Decode(datagram.data(), datagram.size(), &record);

  if (options.json) {
    if (!verdict) throw ToolError("the library refuses the datagram: " + verdict.reason);
    std::cout << JsonText(RecordJson(record, MembersCarried(record)), 2) << "\n";
    return kExitOk;
  }
  const DatagramWalk walk = WalkDatagram(datagram.data(), datagram.size());
  PrintFields(std::cout, datagram, walk);
  PrintChecksum(std::cout, datagram, walk);
  PrintVerdict(std::cout, verdict, record);
  return verdict ? kExitOk : kExitFailure;
}

}  // namespace

void AddDecodeCommand(CLI::App& app, Command& selected) {
  static DecodeOptions options;
  CLI::App* command = app.add_subcommand(
      "decode",
      "Show a datagram field by field (offset, id, length, member, value, length rule), its "
      "checksum and the library's verdict");
  CLI::Option* hex = command->add_option(
      "hex", options.hex,
      "The datagram in hex (spaces, ':' and '-' between bytes are ignored); read from standard "
      "input when neither this nor --file is given");
  command
      ->add_option("-f,--file", options.file,
                   "Read the datagram's bytes from this binary file (- for standard input)")
      ->excludes(hex);
  command->add_flag("-j,--json", options.json,
                    "Print the decoded record as JSON (the input of encode) instead");
  SetFooter(*command,
            "Exit status 0 when the library accepts the datagram, 1 when it refuses it or the "
            "input is not a datagram (odd or bad hex, an unreadable file). Example: zrcomm "
            "encode --set type=2 | zrcomm decode");
  command->callback([&selected] { selected = [] { return RunDecode(options); }; });
}

}  // namespace zrtool
