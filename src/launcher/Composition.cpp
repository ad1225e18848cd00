/*
 * Builds the process-wide command table in a fixed order. Every subsystem's catalog is described
 * first, then the portable handlers are attached, and the optional platform handlers are added
 * last.
 */
#include "launcher/Composition.h"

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
  RegisterDialogCommands(t);
}

TCommandTable& ComposeCommands(void (*platformCommands)(TCommandTable&)) {
  TCommandTable& t = Commands();
  // Assigning a fresh table first drops anything an earlier composition left in the process-wide
  // table.
  t = TCommandTable();
  RegisterPortableCommands(t);
  if (platformCommands) platformCommands(t);
  return t;
}

}  // namespace tarn
