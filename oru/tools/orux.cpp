// orux: lists or extracts a 7z archive with the oru reader.
//   orux l ARCHIVE [-pPASSWORD]          one entry path per line, in archive order
//   orux x ARCHIVE OUTDIR [-pPASSWORD]   extracts every entry below OUTDIR
//   orux t ARCHIVE [-pPASSWORD]          decodes everything and checks the CRCs, writes nothing
// An entry stored without a name is called after the archive, like 7-Zip does: its file
// name without the extension ("x.7z" -> "x").
// The password is taken as UTF-8 (as Latin-1 where it is not valid UTF-8) and hashed
// as UTF-16LE, like 7-Zip does in a UTF-8 locale.
// Exit status 0 on success; otherwise the library's error code minus 1000 (for
// example 3 for 1003) with "orux: error CODE: text" on stderr.
#include <cstdio>
#include <cstring>
#include <string>

#include "Archive.h"
#include "Extractor.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: orux l ARCHIVE [-pPASSWORD]\n       orux x ARCHIVE OUTDIR [-pPASSWORD]\n"
               "       orux t ARCHIVE [-pPASSWORD]\n");
  return 64;
}

// Test mode: the data is decoded and checked, and dropped.
class Discard : public oru::ExtractHandler {
 public:
  void Directory(size_t, const oru::Entry&) override {}
  bool Open(size_t, const oru::Entry&) override { return true; }
  void Write(const uint8_t*, size_t) override {}
  void Close(bool) override {}
  bool Progress(const oru::Entry&, uint64_t, uint64_t) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string cmd, archive_path, outdir, password;
  bool have_password = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-p", 2) == 0) {
      password = argv[i] + 2;
      have_password = true;
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() < 2) return Usage();
  cmd = positional[0];
  archive_path = positional[1];
  if (cmd == "x") {
    if (positional.size() != 3) return Usage();
    outdir = positional[2];
  } else if ((cmd != "l" && cmd != "t") || positional.size() != 2) {
    return Usage();
  }
  oru::PasswordKeys keys([&](std::string* pw) {
    if (!have_password) return false;
    *pw = password;
    return true;
  });
  try {
    oru::Archive archive;
    archive.Open(oru::OpenInputFile(archive_path), &keys, oru::DefaultEntryName(archive_path));
    if (cmd == "l") {
      std::string out;
      for (const oru::Entry& e : archive.entries()) {
        out += e.path;
        out += '\n';
      }
      std::fwrite(out.data(), 1, out.size(), stdout);
    } else if (cmd == "t") {
      Discard discard;
      archive.Extract({}, discard, &keys);
    } else {
      oru::ExtractOptions options;
      options.target = outdir;
      oru::ExtractToFolder(archive, {}, options, &keys);
    }
  } catch (const oru::OruError& e) {
    std::fprintf(stderr, "orux: error %d: %s\n", e.code(), e.what());
    return e.code() > 1000 && e.code() < 1100 ? e.code() - 1000 : 100;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orux: error %d: %s\n", int(oru::kErrGeneral), e.what());
    return 100;
  }
  if (std::fflush(stdout) != 0) return 100;
  return 0;
}
