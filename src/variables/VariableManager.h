// VariableManager: the variable store (TVariableManager) and the substitution of
// variable references written between dollar signs.
//
// Every value the setup script works with is a named string variable. Names are
// case-insensitive (TargetDir, targetdir and TARGETDIR are one variable) and keep
// the spelling of their first definition. A variable holding the empty string
// exists; the empty name never does.
//
// Thread safety: one mutex per store. Every write takes it; every read takes it
// when the store was created with lockReads (the process-wide store is). The
// lock is held for one lookup or one store only, never across a whole
// substitution: a value may change between two references of one Expand.
//
// Two groups of operations:
//  - store operations: SetValue, GetValue, Exists, Clear, ExportPairs, Expand,
//    ExpandQuoted (no engine rules);
//  - engine operations used by commands: GetVariable, VariableExists,
//    DefineVariable, SetVariable (with the command-line protection rule),
//    ReferenceName, ReadReference(OrEmpty), ExpandParameter, ExpandPath,
//    ExpandQuotedParameter, IsTrue, BoolText, the newline marker conversions,
//    ExportVariables / ImportVariables (comma text) and ClearVariables.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "variables/Collections.h"

namespace tarn {

// Origins of assignments. Any text is allowed (commands pass their name followed
// by " Action", see ActionOrigin); only kOriginInjectCommandLine changes behaviour.
inline constexpr const char* kOriginPreInitialization = "Pre-Initialization";
inline constexpr const char* kOriginInitialization = "Initialization";
inline constexpr const char* kOriginCompilation = "Compilation";
// Persistence marker of "Set Variable" parameter 1: NAME$VOXL$VOXL$TRUE keeps NAME
// across runs (the engine cache restores it at the next start).
inline constexpr const char* kPersistenceMarker = "$VOXL$VOXL$";
inline constexpr const char* kOriginLoadComponents = "LoadComponents";
inline constexpr const char* kOriginInjectCommandLine = "Inject Override Command Line";
inline constexpr const char* kOriginFailedCacheOverride = "Failed Cache Override";
inline constexpr const char* kOriginCancelState = "Cancel State";
inline constexpr const char* kOriginBootstrap = "Bootstrap";

// "Set Variable" -> "Set Variable Action".
std::string ActionOrigin(std::string_view commandName);

// Marker returned by ReadReference for a variable that does not exist.
inline constexpr const char* kNotExistingMarker = "$VOXLNX$";
// Marker that stands for CR LF in persisted values.
inline constexpr const char* kNewlineMarker = "$NEWLINE$";

// Work bounds of one substitution (Expand / ExpandQuoted). A value may refer to
// itself (A = "$A$x") or to chains that double at every step; substitution stops
// inserting values once either bound is reached, and the references still in the
// text are left literal, dollar signs included.
struct TExpandLimits {
  size_t maxSubstitutions = 100000;       // values inserted per call
  size_t maxResultLength = 64u << 20;     // characters of the result (64 MiB)
};

class TVariableManager {
 public:
  explicit TVariableManager(bool lockReads = true);
  TVariableManager(const TVariableManager&) = delete;
  TVariableManager& operator=(const TVariableManager&) = delete;

  // ---- store operations ----------------------------------------------------

  void SetValue(std::string_view name, std::string value);  // empty name ignored
  std::string GetValue(std::string_view name) const;        // "" when missing or empty name
  bool Exists(std::string_view name) const;                 // false for the empty name
  void Clear();
  size_t Count() const;

  // Clears `list` and appends name, value for every variable (insertion order).
  // Returns the number of entries appended (twice the number of variables).
  // Takes the lock, so a worker writing at the same time cannot corrupt it.
  size_t ExportPairs(std::vector<std::string>& list) const;

  // Atomically replaces the value of `name` with fn(old value or nullptr).
  // For read-modify-write sequences on shared variables (e.g. thread variables).
  void Modify(std::string_view name, const std::function<std::string(const std::string* old)>& fn);

  // Substitutes references $NAME$ of existing variables; inserted values are
  // scanned again. Unknown names, "$$" and stray dollar signs stay as written.
  std::string Expand(std::string_view text) const;
  // As Expand, but every inserted value is enclosed in double quotes (inner
  // quotes are not doubled).
  std::string ExpandQuoted(std::string_view text) const;

  // Set before the store is shared between threads (tests use smaller bounds).
  void SetExpandLimits(const TExpandLimits& limits) { limits_ = limits; }
  const TExpandLimits& ExpandLimits() const { return limits_; }

  // ---- engine operations -----------------------------------------------------

  std::string GetVariable(std::string_view name) const { return GetValue(name); }
  bool VariableExists(std::string_view name) const { return Exists(name); }

  // Empty name: nothing. Existing variable: as SetVariable. Otherwise stores the value.
  void DefineVariable(std::string_view name, std::string value, std::string_view origin);

  // The assignment used by commands. While the engine runs silently, a variable
  // given on the command line (NAME=VALUE) keeps its value: the assignment is
  // silently refused unless the origin is kOriginInjectCommandLine.
  void SetVariable(std::string_view name, std::string value, std::string_view origin);

  // State read by the command-line protection rule. The launcher hands over the
  // command-line variable list (alternating NAME, VALUE; names upper-cased) and
  // the execution loop refreshes the silent flag from SILENT before every line.
  void SetCommandLineVariables(std::vector<std::string> nameValuePairs);
  std::vector<std::string> CommandLineVariables() const;
  void SetSilent(bool silent) { silent_.store(silent); }
  bool Silent() const { return silent_.load(); }

  // Result-variable convention of commands that produce a value: when the
  // variable named by `nameParam` does not exist it is defined under its
  // upper-cased name with an empty value, then `value` is assigned with
  // SetVariable; origin = command name + " Action". With stripDollars the name
  // may be given between dollar signs ($NAME$) or bare.
  void StoreResult(std::string_view nameParam, std::string value, std::string_view commandName,
                   bool stripDollars = true);

  // "$NAME$" (no other dollar sign inside, name non-empty) -> "NAME"; else "".
  static std::string ReferenceName(std::string_view text);
  // The name a parameter gives, bare or between dollar signs.
  static std::string NameIn(std::string_view text) {
    std::string r = ReferenceName(text);
    return r.empty() ? std::string(text) : r;
  }

  // The variable named by `text` (bare, or between dollar signs): its value
  // passed through Expand, or kNotExistingMarker when it does not exist.
  std::string ReadReference(std::string_view text) const;
  // As ReadReference, but "" for a missing variable.
  std::string ReadReferenceOrEmpty(std::string_view text) const;

  std::string ExpandParameter(std::string_view text) const { return Expand(text); }
  std::string ExpandQuotedParameter(std::string_view text) const { return ExpandQuoted(text); }
  // Expand, then every pair of backslashes becomes one (left to right); a text
  // that began with two backslashes keeps them (UNC paths).
  std::string ExpandPath(std::string_view text) const;
  // The backslash step of ExpandPath alone (also used for installer properties).
  static std::string NormalizeBackslashes(std::string_view text);

  // Numeric reading of a variable: decimal integer, surrounding blanks allowed;
  // malformed or out-of-range text gives `fallback` (never throws).
  int64_t GetInteger(std::string_view name, int64_t fallback) const;

  // Comma text of all variables: items name, value, name, value ... separated
  // by ","; an item containing a blank, a control character, a comma or a
  // double quote is enclosed in double quotes with inner quotes doubled.
  std::string ExportVariables() const;
  // Clears the store and stores items 2k, 2k+1 as name and value (SetValue, no
  // protection rule); an odd trailing item is ignored. A separator at the very
  // end of the text introduces an empty last item, so "NAME," keeps NAME.
  // The whole import happens under one lock.
  void ImportVariables(std::string_view commaText);
  void ClearVariables() { Clear(); }

 private:
  std::string ExpandImpl(std::string_view text, bool quoted) const;
  std::optional<std::string> Lookup(std::string_view name) const;
  bool IsProtected(std::string_view name, std::string_view origin) const;

  mutable std::mutex lock_;
  const bool lockReads_;
  TStringHashTable table_;
  TExpandLimits limits_;

  std::atomic<bool> silent_{false};
  mutable std::mutex protectionLock_;
  std::vector<std::string> commandLineVariables_;
};

// The process-wide store (created on first use, reads locked).
TVariableManager& Variables();

// Booleans as text: true for "TRUE" in any letter case or exactly "-1".
bool IsTrue(std::string_view text);
std::string BoolText(bool value);  // "TRUE" / "FALSE"

// "$NEWLINE$" (any letter case) -> CR LF, and CR LF -> "$NEWLINE$".
std::string NewlineMarkerToText(std::string_view text);
std::string TextToNewlineMarker(std::string_view text);

// Comma text helpers used by Export/ImportVariables.
std::string ToCommaText(const std::vector<std::string>& items);
std::vector<std::string> FromCommaText(std::string_view text);

// The installer property-name table (202 entries) and its case-insensitive test.
const std::vector<std::string>& InstallerPropertyNames();
bool IsInstallerPropertyName(std::string_view name);

}  // namespace tarn
