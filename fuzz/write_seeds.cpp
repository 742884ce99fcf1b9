// Writes the fuzz targets' seed corpus: datagrams composed from random
// requests of every type that composes, with and without their checksum
// field. With a second argument, also a libFuzzer dictionary of the magic
// and of every catalogued field id with the lengths its rule accepts.
#include <cstdio>
#include <fstream>
#include <string>

#include "harness/seed_corpus.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace {

constexpr int kSeedsPerType = 8;

std::string Escaped(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    text += escaped;
  }
  return text;
}

void WriteFieldEntries(std::ofstream& out, const ZrFieldInfo* rows, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string id(1, static_cast<char>(rows[i].id));
    for (int n : {rows[i].MinLength(), rows[i].MaxLength()}) {
      out << "field" << int{rows[i].id} << "_" << n << "=\"" << Escaped(id + static_cast<char>(n))
          << "\"\n";
      if (rows[i].MinLength() == rows[i].MaxLength()) break;
    }
  }
}

bool WriteDictionary(const char* path) {
  std::ofstream out(path);
  out << "magic=\"" << Escaped(std::string(kZrMagic, kZrMagic + kZrMagicSize)) << "\"\n";
  out << "checksum=\"" << Escaped({static_cast<char>(kZrChecksumFieldId), 1}) << "\"\n";
  out << "map_switch=\""
      << Escaped({static_cast<char>(kZrMapSwitchFieldId), 4, 0, 0, 0,
                  static_cast<char>(kZrMapSwitchValue)})
      << "\"\n";
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  WriteFieldEntries(out, rows, count);
  rows = ZrChannelFields(&count);
  WriteFieldEntries(out, rows, count);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [DICTIONARY]\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (const zrdecode::Seed& seed : zrdecode::SeedDatagrams(kSeedsPerType)) {
    std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s in %s\n", seed.name.c_str(), argv[1]);
      return 1;
    }
    ++written;
  }
  if (argc == 3 && !WriteDictionary(argv[2])) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%d seeds written to %s\n", written, argv[1]);
  return 0;
}
