// Data and text-file commands.
#include "script/CommandTable.h"
#include "script/Registrations.h"

namespace tarn {

void RegisterDataCommands(TCommandTable&) {}

}  // namespace tarn
