// Commands over the variable store itself.
#include <vector>

#include "platform/Wow64.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/mEval.h"

namespace tarn {

namespace {
// Collects parameters 1..count unexpanded and in order; a count of 2 gives Raw(1) and Raw(2).
std::vector<std::string> RawParams(TCommandContext& c, int count) {
  std::vector<std::string> v;
  for (int i = 1; i <= count; ++i) v.push_back(c.Raw(i));
  return v;
}
}  // namespace

// Attaches the expression evaluation handler, which takes two raw parameters plus the variable
// store, and the 64-bit mode handler, which takes three.
void RegisterVariableCommands(TCommandTable& t) {
  DescribeScriptCommands(t);
  t.Attach(kEvaluateExpressionCommand,
           [](TCommandContext& c) { EvaluateExpressionCommand(c.Vars(), RawParams(c, 2)); });
  t.Attach(kSet64BitModeCommand, [](TCommandContext& c) { Set64BitModeCommand(RawParams(c, 3)); });
}

}  // namespace tarn
