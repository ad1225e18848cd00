// The script executor: the static script check, the run-time label table, the
// "If" comparison and the execution loop with its block structure.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarn {

struct TStubData;
class TVariableManager;

// Result of the script check: -1 and "Script compiled successfully", or the line
// index of the first offending line (kUnbalancedBlocks for unbalanced blocks) and a message.
constexpr int64_t kUnbalancedBlocks = 2147483644;  // 0x7FFFFFFC
struct TCheckResult {
  int64_t Result = -1;
  std::string Message = "Script compiled successfully";
  bool Ok() const { return Result == -1; }
};

// Checks the script statically. Empties `store` and declares the predefined and
// result variables in it (callers empty it again afterwards). Fills `reachMarks`
// with "FALSE" for enabled package-bound lines and "SKIP" for every other line.
TCheckResult CheckScript(const TStubData& stub, TVariableManager& store, std::vector<std::string>* reachMarks);

// Rebuilds the run-time label table (every "Label" line, enabled or not).
void BuildLabelTable(const TStubData& stub);

// The comparison of "If" and "Else If" (parameters raw: variable, code, value, negation).
bool EvaluateCondition(TVariableManager& store, const std::string& p1, const std::string& code,
                       const std::string& p3, const std::string& negate, const std::string& guid);
// 32-bit signed integer as the "If" comparison reads it: optional leading blanks and
// sign, then decimal digits, or hexadecimal digits after "$" or "0x".
bool ParseIfInteger(const std::string& text, int32_t* value);

// What the loop needs from its surroundings (Win32 in the engine; simple in tests).
struct TLoopHooks {
  std::function<void()> processMessages;          // every 314 executed lines (the first included)
  std::function<void()> refresh;                  // per-line refresh of engine settings
  std::function<void(size_t line)> beforeDispatch;  // ABORT, progress display
  std::function<bool(size_t counter)> perLine;    // optional per-line callback
  std::function<void(size_t line, const std::string& command)> plugin;  // plug-in commands
  std::function<void(const std::string& message)> showError;  // run-time error (unless silent)
  std::function<void(const std::string& tag)> trace;
  std::function<void()> exitCleanup;              // exit-script clean-up
};

enum class TLoopEnd { Normal, Terminated, Error, CallbackStop };

// Runs the script from line 0. Returns how it ended; a run-time error has already
// been shown through hooks.showError.
TLoopEnd RunScriptLoop(const TStubData& stub, TVariableManager& store, const TLoopHooks& hooks);

}  // namespace tarn
