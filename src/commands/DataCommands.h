// Data commands: assignment, splitting, replacing, case and path conversion,
// 64-bit integer arithmetic with a small random generator, plain text files line
// by line, temporary file names and environment variables.
//
// The portable core (DataCommands.cpp) holds the command logic. What needs the
// operating system goes through the platform's text files and case mapping
// (platform/TextFiles.h), which the Win32 layer fills (DataCommandsWin.cpp).
#pragma once
#include "platform/TextFiles.h"
#include "variables/PersistedVariables.h"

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

// "Set Variable" of PROGRESS or PROGRESSTEXT (any letter case) hands the new text
// and position (0 to 100) to the platform record's user interface at once
// (Platform().ui, platform/UserInterface.h); without one nothing is displayed (the
// PROGRESS value is still checked).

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
