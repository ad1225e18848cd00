/*
 * Fills a command table: DescribeAllCommands adds the catalog entries of the five subsystems, and
 * RegisterPortableCommands does that first, since Attach rejects a name without an entry, then
 * attaches the portable handlers.
 */
#include "script/CommandTable.h"
#include "script/Registrations.h"

namespace tarn {

void DescribeAllCommands(TCommandTable& t) {
  DescribeScriptCommands(t);
  DescribeSystemCommands(t);
  DescribeInstallerCommands(t);
  DescribeDialogCommands(t);
  DescribeMediaCommands(t);
}

void RegisterPortableCommands(TCommandTable& t) {
  DescribeAllCommands(t);
  RegisterVariableCommands(t);
  RegisterPackageBoundCommands(t);
  RegisterDataCommands(t);
  RegisterComponentCommands(t);
}

}  // namespace tarn
