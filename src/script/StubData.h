// The compiled setup script appended to the engine's executable ("stub data"):
// locating it behind the PE image, reading its eighteen items, and the lookups
// every command uses (parameter fetch, command headers, component sizes,
// web media passwords, compiler variables).
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/StringList.h"

namespace tarn {

// Malformed or truncated stub data; the launcher reports it as a start-up error.
class StubDataError : public std::runtime_error {
 public:
  explicit StubDataError(const std::string& what, bool endOfText = false)
      : std::runtime_error(what), endOfText_(endOfText) {}
  // The text ended before the lists did (more text might complete them).
  bool EndOfText() const { return endOfText_; }

 private:
  bool endOfText_;
};

// Size of the PE image inside `file`: the largest (raw data offset + raw data size)
// over all section headers. nullopt when the bytes are not a PE image.
std::optional<uint64_t> ComputeStubSize(const uint8_t* file, size_t size);

inline constexpr size_t kMaxSubstitutedText = 1u << 20;
// Text that one substitution may scan in all (every pair of every pass reads the
// text once): far beyond real scripts, it bounds hostile variable lists.
inline constexpr size_t kMaxSubstitutionWork = 16u << 20;

struct TStubData {
  TStubData();
  TStringList CommandList{true};        // 1: one command name per script line
  TStringList CommandIdList{true};      // 2: one GUID per script line
  TStringList ParameterList{true};      // 3: groups: GUID line, then parameters 1..n
  TStringList DisabledList{true};       // 4: "C" marks a disabled line
  std::string ProductGuid;              // 5
  std::string Title;                    // 6
  TStringList PluginList;               // 7: commands implemented by plug-ins
  std::string Company, Contact, HelpLink, UpdateInfoLink, Comments, Version;  // 8
  TStringList WebPasswordList;          // 9: pairs: block name, scrambled password
  TStringList MediaAssignList{true};    // 10: one web media block name per script line
  int BuildMode = 0;                    // 11: 2 web build, 3 patch build
  TStringList ComponentSizeList;        // 12: pairs: component name, size in bytes
  std::string RevisionGuid;             // 13
  TStringList MediaFileList{true};      // 14: triplets: block, relative path, destination folder
  bool LanguageDialog = false;          // 15
  std::string DefaultLanguage;          // 16
  TStringList CommandHeaderList{true};  // 17: pairs: header (8 hex digits), line index
  TStringList CompilerVarList{true};    // 18: pairs: name, value

  size_t LineCount() const { return CommandList.Count(); }
  bool LineEnabled(size_t line) const { return DisabledList.At(static_cast<long long>(line)) != "C"; }

  // Parameter n of the command whose GUID is `guid` (0 gives the GUID line itself);
  // empty when the GUID has no group or the group is shorter. Raw, unexpanded.
  std::string Parameter(std::string_view guid, int n) const;
  // Parameter n of script line `line` (through that line's GUID).
  std::string LineParameter(size_t line, int n) const;
  // Command header of a script line, or empty.
  std::string CommandHeader(size_t line) const;
  // Size of a component (first pair whose name matches, ignoring case), 0 when absent.
  int64_t ComponentSize(std::string_view name) const;
  // Scrambled password of a web media block (pairs compared on the name), or nullopt.
  std::optional<std::string> WebPassword(std::string_view block) const;
  // Replaces #NAME# by the compiler variable's value (ignoring case, list order);
  // repeats while the text changes and contains "$" (bounded to a few passes). A
  // text that would grow past kMaxSubstitutedText, or whose substitution would scan
  // more than kMaxSubstitutionWork bytes, keeps the step before.
  std::string SubstituteCompilerVariables(std::string_view text) const;
};

// Reads stub-data text (CR LF lines) into the lists. Throws StubDataError with a
// precise text when an item is missing, a list lacks its "$" terminator, or the
// build mode is not a number.
TStubData ParseStubData(std::string_view text);

// Parses the stub data from the start of a longer text of which only `prefix` has
// been read. Text behind the last list is never needed, so a large file (padding,
// signatures, data of other tools) is read only as far as the lists go. With
// `complete` false, a prefix that ends before the lists do gives nullopt (read more);
// any other fault, or the end of a complete text, throws StubDataError.
std::optional<TStubData> ParseStubDataPrefix(std::string_view prefix, bool complete);

}  // namespace tarn
