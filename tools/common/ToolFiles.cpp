/*
 * Implements the tool file checks and whole-file reads and writes on top of C stdio, turning each
 * failure into a ToolFileError that names the path. Reads and writes first refuse an existing
 * folder through ExpectNoFolder. A small owner struct closes the stream on every exit, including
 * thrown errors.
 */
#include "ToolFiles.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace tarn {

namespace {

// Closes a non-null stream when it goes out of scope. WriteOutputFile nulls the pointer after
// closing the stream itself.
struct File {
  std::FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

}  // namespace

void ExpectNoFolder(const fs::path& path, const std::string& what) {
  // The error_code overload turns an unreadable path into "not a folder" instead of throwing
  // filesystem_error.
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw ToolFileError(path.string() + " is a folder, not " + what);
}

void ExpectNoFile(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec) && !fs::is_directory(path, ec))
    throw ToolFileError(path.string() + " is a file, not a folder");
}

std::string ReadInputFile(const fs::path& path, const std::string& what) {
  ExpectNoFolder(path, what);
  File in{std::fopen(path.string().c_str(), "rb")};
  if (!in.f) throw ToolFileError("cannot read " + path.string());
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in.f)) > 0) data.append(buf, n);
  if (std::ferror(in.f)) throw ToolFileError("cannot read " + path.string());
  return data;
}

void WriteOutputFile(const fs::path& path, std::string_view data, const std::string& what) {
  ExpectNoFolder(path, what);
  File out{std::fopen(path.string().c_str(), "wb")};
  bool ok = out.f && std::fwrite(data.data(), 1, data.size(), out.f) == data.size();
  // fclose flushes buffered data, so a write failure may show up only here. The pointer is then
  // nulled so the stream is not closed twice.
  if (out.f && std::fclose(out.f) != 0) ok = false;
  out.f = nullptr;
  if (!ok) throw ToolFileError("cannot write " + path.string());
}

}  // namespace tarn
