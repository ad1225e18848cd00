// Termination commands: ending the script, with an exit code or a restart request.
#include <windows.h>

#include "common/win32/RegistryKey.h"
#include "common/Diagnostics.h"
#include "platform/Wow64.h"
#include "common/Strings.h"
#include "script/LauncherState.h"
#include "common/win32/TraceLog.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "script/ScriptState.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// Writes the Run entry that restarts the setup once after the restart: named by the
// first eight hexadecimal digits of the product GUID, under the local machine when
// ALLUSERS is true, else under the current user. Errors are ignored (and reported
// to the diagnostics).
void WriteResumeEntry(TCommandContext& c) {
  TLauncherState& st = Launcher();
  std::string product = st.Stub.ProductGuid;
  if (product.size() < 9) return;
  std::string command = st.CommandLine.SfxPath.empty() ? st.ExePath : st.CommandLine.SfxPath;
  if (!st.CommandLine.Tail.empty()) command += " " + st.CommandLine.Tail;
  HKEY root = IsTrue(c.Vars().GetVariable("ALLUSERS")) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const char* run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  LONG e = ERROR_SUCCESS;
  TRegistryKey key = TRegistryKey::Create(root, run, KEY_SET_VALUE, DefaultRegistryView(IsWow64()), &e);
  if (!key) {
    ReportIgnoredFailure("open the Run key for the resume entry", run, static_cast<unsigned long>(e));
    return;
  }
  e = key.WriteString(product.substr(1, 8).c_str(), command);
  if (e != ERROR_SUCCESS) ReportIgnoredFailure("write the resume entry", product.substr(1, 8), static_cast<unsigned long>(e));
}

void RequestRestart() {
  // The request itself is made after the engine's own shutdown (support folder,
  // engine cache), as its last act.
  ScriptState().RestartRequested = true;
  Trace("    <RestartRequest>");
  Trace("    </RestartRequest>");
}

}  // namespace

void RegisterTerminationCommands(TCommandTable& t) {
  DescribeScriptCommands(t);
  t.Attach("Terminate Install", [](TCommandContext&) { throw TScriptEnd(); });
  t.Attach("Terminate with Exit Code", [](TCommandContext& c) {
    auto code = ParseInt32(Trim(c.Text(1)));
    Launcher().ExitCode = code.value_or(0);
    throw TScriptEnd();
  });
  t.Attach("Reboot Computer", [](TCommandContext&) {
    RequestRestart();
    throw TScriptEnd();
  });
  t.Attach("Reboot and Resume", [](TCommandContext& c) {
    WriteResumeEntry(c);
    RequestRestart();
    throw TScriptEnd();
  });
}

}  // namespace tarn
