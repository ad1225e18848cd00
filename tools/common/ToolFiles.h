// Files named on the command lines of the authoring tools (pack, dump, formc)
// and in setup projects. A folder given where a file is expected, or a file
// where a folder is, is reported as such (ToolFileError); no failure of the
// stream library escapes as an exception of its own.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarn {

class ToolFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refuses an existing folder where a file is expected: "X is a folder, not <what>"
// (`what` with its article: "a setup", "an engine image").
void ExpectNoFolder(const std::filesystem::path& path, const std::string& what);
// Refuses an existing file where a folder is expected: "X is a file, not a folder".
void ExpectNoFile(const std::filesystem::path& path);
// The whole content of a file ("X is a folder, not <what>", "cannot read X").
std::string ReadInputFile(const std::filesystem::path& path, const std::string& what);
// Creates or replaces a file ("X is a folder, not <what>", "cannot write X").
void WriteOutputFile(const std::filesystem::path& path, std::string_view data, const std::string& what);

}  // namespace tarn
