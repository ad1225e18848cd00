// The command table: every built-in command registers its handler here under its
// exact (case-sensitive) script name, from the source file of its own subsystem.
// The execution loop dispatches each line through it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct TStubData;
class TVariableManager;

// A run-time error of the current line: the loop shows "Line N: " + what() and ends the script.
class TScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by the termination commands: the script ends normally (the exit code is
// already in the engine state).
struct TScriptEnd {};

// What a handler gets for the line it executes.
class TCommandContext {
 public:
  TCommandContext(const TStubData& stub, TVariableManager& vars, size_t line);

  size_t Line() const { return line_; }
  const std::string& Command() const { return command_; }
  const std::string& Guid() const { return guid_; }
  const TStubData& Stub() const { return stub_; }
  TVariableManager& Vars() const { return vars_; }

  // Parameter n as stored (unexpanded); empty when missing.
  std::string Raw(int n) const;
  // Parameter n through ExpandParameter.
  std::string Text(int n) const;
  // Parameter n through ExpandParameter, then ExpandPath's backslash rule.
  std::string Path(int n) const;
  // Parameter n expanded, translated (key = this line's GUID, `slot`) while a
  // language is active, and expanded again.
  std::string Localized(int n, int slot) const;
  // IsTrue of parameter n as written.
  bool Flag(int n) const;
  // Parameter n expanded and read as a 32-bit integer (surrounding blanks allowed);
  // anything else raises a run-time error naming the parameter and its text.
  int32_t Int(int n) const;
  // Result-variable convention: the variable named by parameter n (bare or between
  // dollar signs) is defined upper-cased when missing and set, origin "<command> Action".
  // Nothing happens when parameter n is empty.
  void StoreResult(int n, const std::string& value) const;
  // The same for a name given directly.
  void StoreResultNamed(const std::string& name, const std::string& value) const;
  // Raises a run-time error of this line.
  [[noreturn]] void Fail(const std::string& text) const;

 private:
  const TStubData& stub_;
  TVariableManager& vars_;
  size_t line_;
  std::string command_;
  std::string guid_;
};

using TCommandHandler = std::function<void(TCommandContext&)>;

// One line as the script check sees it: raw parameters, the declared-variable set.
class TCheckLine {
 public:
  TCheckLine(const TStubData& stub, TVariableManager& store, size_t line) : stub_(stub), store_(store), line_(line) {}
  const TStubData& Stub() const { return stub_; }
  size_t Line() const { return line_; }
  std::string P(int n) const;                       // parameter n, raw
  bool Declared(const std::string& name) const;     // a declared variable
  void Declare(const std::string& name) const;      // declares it (upper-cased) unless it exists
  [[noreturn]] void Fail(const std::string& message) const;  // ends the check at this line

 private:
  const TStubData& stub_;
  TVariableManager& store_;
  size_t line_;
};
// The failure a check rule raises (line index and message).
struct TCheckFailure {
  int64_t line;
  std::string message;
};
using TCheckRule = void (*)(const TCheckLine& line);

// Everything the engine and the authoring tools know about one command, written
// where the command lives: a catalog entry. The handler comes separately (Attach):
// the Win32 layer attaches the handlers of its commands, portable code the rest.
struct TCommandDescriptor {
  std::string name;            // exact, case-sensitive script name
  int parameters = 0;          // entries a line's parameter group needs at least (-1: any number)
  std::string meaning;         // what parameters 1..n mean
  std::vector<int> results = {};  // parameters naming result variables (the script check declares them)
  TCheckRule check = nullptr;  // the script check's rule for this command, beyond the general ones
  bool packageBound = false;   // carried out by the installer package (reach marks, exported values)
  bool planned = false;        // described; its handler is still to be written (the line does nothing)
  bool loop = false;           // carried out by the execution loop itself: no handler
};

// The entry of a command whose handler is still to come: what the script check and
// the packer need already (parameter count, result variables, rule).
inline TCommandDescriptor PlannedCommand(const char* name, int parameters, std::vector<int> results = {},
                                         TCheckRule check = nullptr) {
  return {.name = name, .parameters = parameters, .meaning = "still to come", .results = std::move(results),
          .check = check, .planned = true};
}

struct TCommandInfo {
  std::string name;
  TCommandHandler handler;
  std::string parameters;  // what parameters 1..n mean, for readers and `dump`
  TCommandDescriptor descriptor;
};

class TCommandTable {
 public:
  // Adds catalog entries (an entry named again replaces the earlier one, keeping its handler).
  void Describe(const TCommandDescriptor& d);
  void Describe(std::initializer_list<TCommandDescriptor> entries);
  // Attaches the handler of a described command; a name without an entry is a
  // programming error (std::logic_error): every handler has its catalog entry.
  void Attach(std::string_view name, TCommandHandler handler);
  // An entry with only a meaning and its handler (tests, small additions).
  void Register(std::string name, TCommandHandler handler, std::string parameters);
  // Exact, case-sensitive lookup; nullptr when the engine does not know the name.
  const TCommandInfo* Find(std::string_view name) const;
  size_t Count() const { return table_.size(); }
  // Every entry in name order.
  std::vector<const TCommandInfo*> Entries() const;

 private:
  std::map<std::string, TCommandInfo, std::less<>> table_;
};

// The process-wide table that the script check and the execution loop read. It is
// empty until the composition root fills it (ComposeCommands, launcher/Composition.h).
TCommandTable& Commands();

// Calls the registration function of every subsystem that the portable core holds
// (defined by the composition root).
void RegisterPortableCommands(TCommandTable& table);

// Translation of a command parameter while a language is active (identity until a
// language is loaded). Installed by the language subsystem.
using TLocalizer = std::function<std::string(const std::string& text, const std::string& key, int slot)>;
void SetLocalizer(TLocalizer localizer);
std::string LocalizeText(const std::string& text, const std::string& key, int slot);

}  // namespace tarn
