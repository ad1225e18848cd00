// Runs single script lines through a command table, as the execution loop does:
// a one-line script with its parameters, a context over the process-wide store.
#pragma once
#include <string>
#include <vector>

#include "script/StubData.h"
#include "script/CommandTable.h"
#include "variables/VariableManager.h"

namespace tarn::test {

class TCommandRunner {
 public:
  TCommandTable& Table() { return table_; }

  // Runs `command` with parameters 1..n; a TScriptError of the line propagates.
  void Run(const std::string& command, const std::vector<std::string>& params) {
    TStubData stub;
    const std::string guid = "{0D0E0A0D-0000-4000-8000-" + std::to_string(100000000000 + ++serial_) + "}";
    stub.CommandList.Add(command);
    stub.CommandIdList.Add(guid);
    stub.DisabledList.Add("");
    stub.ParameterList.Add(guid);
    for (const auto& p : params) stub.ParameterList.Add(p);
    const TCommandInfo* info = table_.Find(command);
    if (!info) throw std::logic_error("command not registered: " + command);
    TCommandContext c(stub, Variables(), 0);
    info->handler(c);
  }

  // The run-time error text of the line, or "" when it ran without one.
  std::string ErrorOf(const std::string& command, const std::vector<std::string>& params) {
    try {
      Run(command, params);
    } catch (const TScriptError& e) {
      return e.what();
    }
    return std::string();
  }

 private:
  TCommandTable table_;
  long long serial_ = 0;
};

inline std::string Var(const std::string& name) { return Variables().GetVariable(name); }

}  // namespace tarn::test
