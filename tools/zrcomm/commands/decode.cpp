// zrcomm decode: show a datagram field by field, with ZrDecoder's verdict.
#include <zrcomm/carried_members.h>
#include <zrcomm/datagram.h>
#include <zrcomm/hex.h>
#include <zrcomm/layouts.h>
#include <zrcomm/udppacket.h>

#include <iostream>
#include <string>

#include <zrcomm/zrcomm.h>

#include "capture/decode_input.h"
#include "cli/cli.h"
#include "cli/display_options.h"
#include "display/field_value.h"
#include "display/field_walk.h"
#include "display/table.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

// Reads every datagram the chosen source holds, then reports on each in turn, as a table with
// checksum and verdict lines or as one JSON line. The verdict comes from the decoder and the table
// from a separate walk over the same bytes, so a refused datagram still has its fields shown.
// RunDecode folds the verdicts into the exit status. AddDecodeCommand only binds the options and
// leaves the run in selected for the caller to start.
struct DecodeOptions {
  DecodeSource source;
  bool json = false;
  DisplayOptions display;
};

// Framing comes first: a field with no length byte (negative length) or one cut short gets no ok
// or BROKEN. A checksum field with breaksRule set reads "exactly 1, BROKEN"; a field with neither
// checksum nor row has nothing to be judged by and gets "-".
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

// The null test must stay ahead of the encoding test, which reads through row. MemberPath is thus
// reached only by fields that have a row.
std::string MemberCell(const WalkedField& field) {
  if (field.isChecksum) return "(checksum)";
  if (field.row == nullptr) return "(no rule; stepped over)";
  if (field.row->encoding == ZrEncoding::kMapSwitch) return "(channel map switch)";
  return MemberPath(field);
}

std::string ByteText(unsigned char byte) {
  return "0x" + ZrHex(&byte, 1);
}

void PrintFields(std::ostream& out, const std::vector<unsigned char>& datagram,
                 const DatagramWalk& walk) {
  out << "datagram: " << datagram.size() << " bytes";
  // Must precede the magic test, whose failure branch prints kZrMagicSize bytes from the datagram
  // and would read past the end of a shorter one. A datagram of exactly that size passes on.
  if (datagram.size() < static_cast<size_t>(kZrMagicSize)) {
    out << ", shorter than the " << kZrMagicSize << "-byte magic\n";
    return;
  }
  if (!walk.magicMatches) {
    out << ", magic " << ZrHex(datagram.data(), kZrMagicSize) << " is not "
        << ZrHex(kZrMagic, kZrMagicSize) << "\n";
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
    // Length 1 and not cut short means data[0], read below, is there. Later matches overwrite
    // earlier ones, and the pointer stays good because walk.fields is not changed here.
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

// The record is read only on acceptance; a refusal prints the verdict's reason alone.
void PrintVerdict(std::ostream& out, const ZrStatus& verdict, const ZrCommRequest& record) {
  out << "result: ";
  if (verdict) {
    out << ZrResultName(kOk) << " (" << kOk << "), accepted, a type-" << record.type
        << " request\n";
  } else {
    out << verdict.reason << "\n";
  }
}

// One datagram: its table, checksum and verdict, or its JSON line. True
// when the library accepts it.
bool DecodeOne(const InputDatagram& input, bool json, ZrDecoder& decoder) {
  const std::vector<unsigned char>& datagram = input.bytes;
  ZrCommRequest record;
  const ZrStatus verdict = decoder.Decode(datagram.data(), datagram.size(), &record);
  const std::string where = input.origin.empty() ? "" : input.origin + ": ";
  if (json) {
    // A refusal goes to standard error, so standard output carries nothing but JSON lines and can
    // be piped into encode.
    if (!verdict) {
      std::cerr << "zrcomm decode: " << where
                << "the library refuses the datagram: " << verdict.reason << "\n";
      return false;
    }
    std::cout << JsonText(RecordJson(record, ZrMembersCarried(record))) << "\n";
    return true;
  }
  if (!input.origin.empty()) std::cout << "== " << input.origin << "\n";
  const DatagramWalk walk = WalkDatagram(datagram.data(), datagram.size());
  PrintFields(std::cout, datagram, walk);
  PrintChecksum(std::cout, datagram, walk);
  PrintVerdict(std::cout, verdict, record);
  return static_cast<bool>(verdict);
}

int RunDecode(const DecodeOptions& options) {
  // The profile this returns is dropped, because PrintFields has a fixed set of columns.
  ApplyValueOptions(options.display);
  const std::vector<InputDatagram> datagrams = ReadDatagrams(options.source);
  ZrDecoder decoder;
  bool allAccepted = true;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    if (i > 0 && !options.json) std::cout << "\n";
    // DecodeOne stands left of && so that it runs even after a refusal; swapped, the first refusal
    // would silence the rest. With the second of three refused, the flag goes true, false, false,
    // yet the third is still printed.
    allAccepted = DecodeOne(datagrams[i], options.json, decoder) && allAccepted;
  }
  return allAccepted ? kExitOk : kExitFailure;
}

}  // namespace

void AddDecodeCommand(CLI::App& app, Command& selected) {
  // Static because the parser writes into these members, and the stored run reads them, after this
  // function has returned.
  static DecodeOptions options;
  CLI::App* command = app.add_subcommand(
      "decode",
      "Show a datagram field by field (offset, id, length, member, value, length rule), its "
      "checksum and the library's verdict");
  CLI::Option* hex = command->add_option(
      "hex", options.source.hex,
      "The datagram in hex (spaces, ':' and '-' between bytes are ignored); else standard "
      "input is read, one datagram in hex a line");
  CLI::Option* file =
      command
          ->add_option("-f,--file", options.source.file,
                       "Read the datagram's bytes from this binary file (- for standard input)")
          ->type_name("FILE")
          ->excludes(hex);
  // Together with the exclusion on --file, this allows at most one of hex, --file and --pcap.
  command
      ->add_option("--pcap", options.source.pcap,
                   "Decode every UDP datagram of this capture file (as discover --pcap writes it, "
                   "or raw IPv4, Ethernet or Linux cooked from tcpdump)")
      ->type_name("FILE")
      ->excludes(hex)
      ->excludes(file);
  command->add_flag("-j,--json", options.json,
                    "Print each decoded record as one line of JSON (the input of encode) instead");
  AddValueOptions(*command, options.display);
  SetFooter(*command,
            "At most " + std::to_string(kMostDecodeInputBytes) +
                " bytes of input are read; more is refused. Exit status 0 when the library "
                "accepts every datagram, 1 when it refuses one or the input is not a datagram "
                "(odd or bad hex, an unreadable file). Example: zrcomm encode --set type=2 | "
                "zrcomm decode");
  // Parsing only stores the run. The outer lambda holds selected by reference, so selected must
  // outlive the parse; options is static and needs no capture.
  command->callback([&selected] { selected = [] { return RunDecode(options); }; });
}

}  // namespace zrtool
