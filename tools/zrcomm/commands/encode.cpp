// zrcomm encode: compose a request and print the datagram in hex.
#include <fstream>

#include <zrcomm/hex.h>
#include <iostream>

#include "cli/cli.h"
#include "cli/request_options.h"
#include "records/compose.h"
#include "records/request_input.h"

namespace zrtool {

namespace {

// Turns the request options into one datagram and prints it as a line of hex, with the raw bytes
// also going to a file on demand. The file comes before the hex, so a file that cannot be opened
// ends the run with a ToolError and nothing on standard output.
struct EncodeOptions {
  RequestInput request;
  std::string output;
};

int RunEncode(const EncodeOptions& options) {
  const ZrCommRequest request = BuildRequest(options.request);
  const std::vector<unsigned char> datagram = ComposeRequest(request);
  // Warnings go to standard error, which keeps the hex line clean for piping into decode.
  WarnDroppedPresetTails(std::cerr, "zrcomm encode", request);
  if (!options.output.empty()) {
    std::ofstream file(options.output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(datagram.data()),
               static_cast<std::streamsize>(datagram.size()));
    // A failed open leaves the stream failed and the write does nothing, so this one test covers
    // both.
    if (!file) throw ToolError("cannot write " + options.output);
  }
  std::cout << ZrHex(datagram) << "\n";
  return kExitOk;
}

}  // namespace

void AddEncodeCommand(CLI::App& app, Command& selected) {
  // Static because the option bindings and the stored run use it after this function returns.
  static EncodeOptions options;
  CLI::App* command = app.add_subcommand(
      "encode", "Compose a request from JSON and/or --set and print the datagram in hex");
  AddRequestOptions(*command, options.request);
  command->add_option("-o,--output", options.output, "Also write the datagram's bytes to this file")
      ->type_name("FILE");
  SetFooter(*command,
            "The JSON is an object of record members, as decode --json prints it; decode "
            "--json of a datagram, fed to encode, gives back the same bytes, except for a preset "
            "text that packs to nothing (its last item has no pair; encode warns of it), which "
            "decodes as an empty text and then sends no preset field. Example: zrcomm encode "
            "--set type=6 --set field11=name");
  command->callback([&selected] { selected = [] { return RunEncode(options); }; });
}

}  // namespace zrtool
