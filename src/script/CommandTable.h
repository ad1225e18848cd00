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

struct TCommandInfo {
  std::string name;
  TCommandHandler handler;
  std::string parameters;  // what parameters 1..n mean, for readers and `dump`
};

class TCommandTable {
 public:
  // Registers (or replaces) the handler of a command name.
  void Register(std::string name, TCommandHandler handler, std::string parameters);
  // Exact, case-sensitive lookup; nullptr when the engine does not know the name.
  const TCommandInfo* Find(std::string_view name) const;
  size_t Count() const { return table_.size(); }

 private:
  std::map<std::string, TCommandInfo, std::less<>> table_;
};

// The process-wide table, filled on first use by RegisterBuiltinCommands.
TCommandTable& Commands();

// Calls the registration function of every subsystem that the portable core holds.
void RegisterPortableCommands(TCommandTable& table);
// Registration of the Win32 layer's commands; the engine installs it at start-up
// (the native build has none).
void SetPlatformCommandRegistrar(void (*registrar)(TCommandTable&));

// Translation of a command parameter while a language is active (identity until a
// language is loaded). Installed by the language subsystem.
using TLocalizer = std::function<std::string(const std::string& text, const std::string& key, int slot)>;
void SetLocalizer(TLocalizer localizer);
std::string LocalizeText(const std::string& text, const std::string& key, int slot);

}  // namespace tarn
