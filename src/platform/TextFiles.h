// Text files and the user locale's case mapping: what the portable commands and the
// engine's own files read and write through. The Win32 layer installs the Windows
// implementations at start-up; without them (native builds) case mapping is
// ASCII-only and text files go through the C library.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarn {

// ---- case mapping by the user locale --------------------------------------------------------------

// Maps ANSI text to upper or lower case. A mapper must keep the length of the text.
using TCaseMapper = std::function<std::string(std::string_view)>;
// The platform record's mapping (Platform().upper/lower); ASCII-only without one.
std::string LocaleUpperCase(std::string_view text);
std::string LocaleLowerCase(std::string_view text);

// ---- text-file access ------------------------------------------------------------------------------------

// A file open for reading, as a stream of bytes.
class ITextFileReader {
 public:
  virtual ~ITextFileReader() = default;
  // Up to `size` bytes into `buffer`; 0 at the end of the file or on an error.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

class ITextFileSystem {
 public:
  enum class TLoad { Missing, Loaded, Unreadable };
  virtual ~ITextFileSystem() = default;
  // The file opened read-only (shared with writers), or nullptr.
  virtual std::unique_ptr<ITextFileReader> OpenRead(const std::string& path) = 0;
  // The whole file. Missing: there is no such file (nor folder). Unreadable: it
  // exists but could not be read (a folder, locked, too large ...).
  virtual TLoad Load(const std::string& path, std::string* data) = 0;
  // Replaces the whole file by `data`: clears its attributes, writes a temporary
  // sibling and renames it over the file in one step, so a failure leaves either
  // the old or the new content. False on failure (the temporary file is removed).
  virtual bool Replace(const std::string& path, const std::string& data) = 0;
  // Holds the file for one read-modify-replace against every other engine process
  // doing the same, waiting briefly while another one holds it; released when the
  // returned token goes. The default holds nothing (a single process).
  virtual std::shared_ptr<void> HoldForUpdate(const std::string& path) { return nullptr; }
};

// The platform record's text files (Platform().files); the C library's without one.
ITextFileSystem& TextFileSystem();

// Lines of a reader: a line ends at CR LF, LF or CR; the last line may lack its ending.
class TLineReader {
 public:
  explicit TLineReader(std::unique_ptr<ITextFileReader> file);
  bool AtEnd();
  std::string ReadLine();  // empty at the end

 private:
  bool Fill();  // false at the end
  std::unique_ptr<ITextFileReader> file_;
  std::string buffer_;
  size_t pos_ = 0;
  bool end_ = false;
};

}  // namespace tarn
