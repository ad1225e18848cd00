// Commands over the variable store itself.
#include <vector>

#include "commands/Wow64.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/mEval.h"

namespace tarn {

namespace {
std::vector<std::string> RawParams(TCommandContext& c, int count) {
  std::vector<std::string> v;
  for (int i = 1; i <= count; ++i) v.push_back(c.Raw(i));
  return v;
}
}  // namespace

void RegisterVariableCommands(TCommandTable& t) {
  t.Register(kEvaluateExpressionCommand,
             [](TCommandContext& c) { EvaluateExpressionCommand(c.Vars(), RawParams(c, 2)); },
             "1: expression (references substituted in quotes); 2: result variable (TRUE, FALSE or ERROR)");
  t.Register(kSet64BitModeCommand, [](TCommandContext& c) { Set64BitModeCommand(RawParams(c, 3)); },
             "1: \"TRUE\" selects Win32; 2: \"TRUE\" selects ia64; 3: \"TRUE\" selects x64 (the last TRUE wins)");
}

}  // namespace tarn
