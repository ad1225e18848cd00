// Registry and INI commands (Win32 layer).
#include "script/CommandTable.h"
#include "script/Registrations.h"

namespace tarn {

void RegisterRegistryCommands(TCommandTable&) {}

}  // namespace tarn
