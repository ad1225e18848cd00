// Data commands: assignment, splitting, replacing, case and path conversion,
// 64-bit integer arithmetic with a small random generator, plain text files line
// by line, temporary file names and environment variables.
//
// The portable core (DataCommands.cpp) holds the command logic. What needs the
// operating system goes through narrow seams that the Win32 layer fills
// (DataCommandsWin.cpp): the user locale's case mapping and the text-file
// access. Without them (native builds) case mapping is ASCII-only and text files
// go through the C library.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class TCommandTable;

// Command names.
inline constexpr const char* kSetVariableCommand = "Set Variable";
inline constexpr const char* kParseStringCommand = "Parse String";
inline constexpr const char* kReplaceStringCommand = "Replace String";
inline constexpr const char* kConvertCaseCommand = "Convert Case";
inline constexpr const char* kConvertPathCommand = "Convert Path";
inline constexpr const char* kExtractPathCommand = "Extract Path";
inline constexpr const char* kMathematicsCommand = "Mathematics";
inline constexpr const char* kReadFromTextFileCommand = "Read from Text File";
inline constexpr const char* kWriteToTextFileCommand = "Write to Text File";
inline constexpr const char* kGetTemporaryFileCommand = "Get Temporary File";
inline constexpr const char* kGetEnvironmentCommand = "Get Environment";
inline constexpr const char* kLocalizationVariableCommand = "Localization Variable";

// Prefix of "Read from Text File" parameter 1 that reads all remaining lines.
inline constexpr const char* kReadAllPrefix = "#READALL\\";

// Win32 layer: Convert Path, Get Temporary File, Get Environment, and the
// Windows case mapping and text-file access for the portable commands.
// Called by RegisterRegistryCommands.
void RegisterDataCommandsWin(TCommandTable& t);

// ---- persisted-variable list ------------------------------------------------------------

// Names of the variables the script marked for keeping across runs. The engine
// cache writes their names and current values and the bootstrap reads them back.
class TPersistedVariables {
 public:
  // Appends `name` unless it is already listed (compared ignoring case).
  void Add(const std::string& name);
  bool Contains(std::string_view name) const;
  std::vector<std::string> Names() const;  // in the order they were added
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> names_;
};

TPersistedVariables& PersistedVariables();

// ---- progress refresh of "Set Variable" -------------------------------------------------------

// "Set Variable" of PROGRESS or PROGRESSTEXT (any letter case) hands the new text
// and position (0 to 100) to the progress display at once. The dialog subsystem
// installs the hook; it decides whether a dialog is shown. Without one nothing
// is displayed (the PROGRESS value is still checked).
using TProgressRefreshHook = std::function<void(const std::string& text, int position)>;
void SetProgressRefreshHook(TProgressRefreshHook hook);

// ---- case mapping by the user locale --------------------------------------------------------------

// Maps ANSI text to upper or lower case. A mapper must keep the length of the text.
using TCaseMapper = std::function<std::string(std::string_view)>;
// Installs the user locale's mapping (nullptr: ASCII-only, the default).
void SetLocaleCaseMapping(TCaseMapper upper, TCaseMapper lower);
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

// Installs the text-file access (nullptr: the C library's, the default).
void SetTextFileSystem(ITextFileSystem* files);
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

// ---- the computations, for tests and other subsystems ---------------------------------------------

struct TParseResult {
  std::string left, right;
};
// "Parse String" on already expanded source and delimiter texts (for modes 2 and
// 3 the delimiter is a character count). A mode other than 0 to 3, or a count
// that is not an integer, gives two empty parts.
TParseResult ParseStringSplit(const std::string& source, const std::string& delimiter, int mode, bool trim,
                              bool ignoreCase);

// "Replace String": `value` with the first (or every) occurrence of `find` replaced.
std::string ReplaceText(const std::string& value, const std::string& find, const std::string& replacement,
                        bool ignoreCase, bool replaceAll);

// "Extract Path" on an already path-expanded value.
std::string ExtractPathPart(const std::string& path, int mode);

// Random generator state of "Mathematics": all zero at process start.
struct TRandomState {
  int32_t multiplier = 0;
  int32_t increment = 0;
  int32_t state = 0;
};
// "Mathematics" on expanded operand texts and the operation code's text. The
// empty text stands for every failure (an operand or code that is not an
// integer, division by zero, an empty text for code 11, an unknown code).
std::string MathematicsResult(const std::string& a, const std::string& b, const std::string& op, TRandomState& rng);
TRandomState& RandomState();  // the process-wide generator

// Closes and forgets the open reading file of "Read from Text File" (exit-script
// clean-up).
void CloseOpenTextFile();
// CloseOpenTextFile, and the random generator back to zero (tests).
void ResetDataCommandState();

}  // namespace tarn
