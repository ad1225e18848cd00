// Fuzz target: reading arbitrary component state files in both modes, and the
// update form over them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/DataCommands.h"
#include "platform/Wow64.h"
#include "installer/ComponentTable.h"
#include "variables/VariableManager.h"

using namespace tarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TComponentTable table;
  table.SetSizeList({"Core", "100"});
  table.Define("Core", "", true);
  TVariableManager vars(false);
  TPersistedVariables persisted;
  if (auto file = ParseComponentState(text)) {
    ApplyComponentState(*file, size % 2 ? TLoadMode::Normal : TLoadMode::Selection, size % 3 == 0, table, vars,
                        persisted);
    table.SelectedSizeSum();
    table.TotalSelectedSize();
    for (const auto& n : table.Names()) table.IsHiddenInTree(n), table.IsFixedInTree(n), table.Size(n);
    // What is written back reads back as a state file with the same names.
    auto again = ParseComponentState(ComponentStateText(table, CurrentStateExtras(vars, persisted, "")));
    if (!again || again->names.size() > table.Names().size()) __builtin_trap();
  }
  UpdatedComponentStateText(text, TStateFileExtras{});
  ResetPlatform();
  return 0;
}
