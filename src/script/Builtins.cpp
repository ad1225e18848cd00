#include "script/CommandTable.h"
#include "script/Registrations.h"

namespace tarn {

void RegisterPortableCommands(TCommandTable& t) {
  RegisterVariableCommands(t);
  RegisterPackageBoundCommands(t);
  RegisterDataCommands(t);
  RegisterComponentCommands(t);
}

}  // namespace tarn
