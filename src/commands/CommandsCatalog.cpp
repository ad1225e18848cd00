// Catalog of the system action commands: data and text files, registry and INI
// files (handlers in DataCommands.cpp, DataCommandsWin.cpp, RegistryCommands.cpp),
// files, folders and system information (SystemCommandsWin.cpp), programs and
// processes (ProgramCommandsWin.cpp), services, shares, access lists and scheduled
// tasks (ServiceCommandsWin.cpp), the .NET tool commands (DotNetCommandsWin.cpp),
// and the web server commands whose handlers are still to come ("planned": such a
// line does nothing yet).
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// The variable a "Set Variable" line assigns, declared as the check meets it.
void CheckSetVariable(const TCheckLine& l) {
  // A copy, because the name may be cut to a prefix below.
  std::string p1 = l.P(1);
  // The persistence suffix the Set Variable text describes starts at kPersistenceMarker, and only
  // the text before its first occurrence is the variable. Without the marker the whole parameter
  // is declared, in whichever of the bare or $NAME$ forms it was written; a parameter that starts
  // with the marker declares the empty name.
  size_t m = p1.find(kPersistenceMarker);
  // Lines are declared as the check meets them, so only lines after this one pass
  // CheckVariableExists for the name; a Set Variable placed after a line that changes the same
  // variable does not help that earlier line.
  l.Declare(m == std::string::npos ? p1 : p1.substr(0, m));
}

// Commands that change a variable in place: it must exist already.
void CheckVariableExists(const TCheckLine& l) {
  // The first parameter is looked up exactly as written, so it must match text some earlier Set
  // Variable line declared; Replace String, Convert Case, Convert Path and Extract Path use this
  // check.
  if (!l.Declared(l.P(1))) l.Fail("Variable not defined: " + l.P(1));
}

// A template, so that each parameter number gives a function with the same signature as the other
// checks and can be stored in .check; N counts from 1 as the meaning texts do, and Check Disk
// Space uses 1 and Find All Files 4, the parameters their texts call the result variable.
template <int N>
void CheckVariableRequired(const TCheckLine& l) {
  // Only emptiness is tested: the name is neither declared nor looked up, so any non-empty text
  // passes.
  if (l.P(N).empty()) l.Fail("Variable required");
}

// Shared opening of the Read Registry and Check Registry texts, which append a tail starting with
// "; " through std::string concatenation; Delete Registry points to it with "as Read Registry". It
// ends without punctuation so each tail completes its last sentence, as in "...DWORD as signed
// decimal; anything else the empty text". A change here changes both descriptions.
const char* const kRegistryRead =
    "1: result variable (raw name); 2: root 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE, "
    "3 HKEY_USERS, 4 HKEY_CURRENT_CONFIG; 3: key path (path-expanded; a path beyond the registry's limits or "
    "with a component that expanded to nothing names no key); 4: value name (path-expanded; empty: the default "
    "value). Strings as stored, DWORD as signed decimal";

}  // namespace

void DescribeSystemCommands(TCommandTable& t) {
  // Data and text files.
  t.Describe({
      {.name = "Set Variable", .parameters = 2,
       .meaning = "1: variable, bare or $NAME$, optionally followed by \"$VOXL$VOXL$TRUE\" (persist across runs) "
                  "or \"$VOXL$VOXL$FALSE\"; 2: value (expanded, localized, expanded again)",
       .check = CheckSetVariable},
      {.name = "Localization Variable", .parameters = 2,
       .meaning = "1: variable, bare or $NAME$; 2: value (expanded, localized under the key "
                  "PELLAMAR$name$PELLAMAR, expanded again)",
       .results = {1}},
      {.name = "Parse String", .parameters = 7,
       .meaning = "1: source (path-expanded); 2: delimiter, or a character count for modes 2 and 3 "
                  "(path-expanded); 3: variable for the left part; 4: variable for the right part; 5: mode 0 "
                  "first occurrence, 1 last occurrence, 2 after N characters, 3 before the last N characters; "
                  "6: trim both parts; 7: ignore case",
       .results = {3, 4}},
      {.name = "Replace String", .parameters = 5,
       .meaning = "1: variable, bare or $NAME$ (its value, unexpanded, is changed); 2: text to find (expanded, "
                  "CR LF as $NEWLINE$); 3: replacement (likewise); 4: ignore case; 5: replace every occurrence",
       .check = CheckVariableExists},
      {.name = "Convert Case", .parameters = 2,
       .meaning = "1: variable (raw name; its value is path-expanded); 2: TRUE upper case, otherwise lower case "
                  "(user locale)",
       .check = CheckVariableExists},
      {.name = "Convert Path", .parameters = 2,
       .meaning = "1: variable (raw name; its value is path-expanded); 2: TRUE short (8.3) form, otherwise the "
                  "long form with every existing component spelled as the file system reports it",
       .check = CheckVariableExists},
      {.name = "Extract Path", .parameters = 2,
       .meaning = "1: variable (raw name; its value is path-expanded); 2: mode 0 file name, 1 name without "
                  "extension, 2 extension, 3 folder, 4 parent folder, 5 drive or UNC share, 6 doubled "
                  "backslashes made single",
       .check = CheckVariableExists},
      {.name = "Mathematics", .parameters = 4,
       .meaning = "1: operand A (64-bit integer; any text for code 11); 2: operand B (codes 0-9 and 13); "
                  "3: operation 0 + 1 - 2 * 3 div 4 mod 5 and 6 or 7 xor 8 shl 9 shr 10 not 11 char code 12 char "
                  "13 seed multiplier/increment 14 seed state 15 random mod A; 4: result variable (empty text on "
                  "failure)",
       .results = {4}},
      {.name = "Read from Text File", .parameters = 3,
       .meaning = "1: file (path-expanded; a leading #READALL\\ reads all remaining lines joined by $NEWLINE$); "
                  "2: variable for the line; 3: variable for the end-of-file flag (TRUE/FALSE)",
       .results = {2, 3}},
      {.name = "Write to Text File", .parameters = 3,
       .meaning = "1: file (path-expanded); 2: text (expanded); 3: TRUE inserts it as the first line, otherwise "
                  "it is appended. Engine processes writing one file take turns"},
      {.name = "Get Temporary File", .parameters = 1,
       .meaning = "1: result variable: a new empty file \"oru*.tmp\" in the engine's temporary folder (empty on "
                  "failure)",
       .results = {1}},
      {.name = "Get Environment", .parameters = 2,
       .meaning = "1: environment variable name (expanded; empty: the whole environment as NAME=VALUE lines "
                  "joined by $NEWLINE$); 2: result variable (an undefined name gives %NAME%)",
       .results = {2}},
  });
  // Registry and INI files.
  t.Describe({
      {.name = "Read Registry", .parameters = 4, .meaning = std::string(kRegistryRead) + "; anything else the empty text",
       .results = {1}},
      {.name = "Check Registry", .parameters = 4,
       .meaning = std::string(kRegistryRead) + "; otherwise NO$KEY, NO$VALUE, BINARY$VALUE, UNKNOWN$TYPE or READ$ERROR",
       .results = {1}},
      {.name = "Delete Registry", .parameters = 4,
       .meaning = "1: root (as Read Registry); 2: key path (path-expanded; refused when empty, beyond the "
                  "registry's limits, or with a component that expanded to nothing); 3: value name "
                  "(path-expanded); 4: TRUE deletes the key with all its subkeys, otherwise the value. Failures "
                  "are silent"},
      {.name = "Get INI File Settings", .parameters = 4,
       .meaning = "1: result variable (raw name); 2: INI file (path-expanded); 3: section; 4: key (both "
                  "path-expanded; either empty gives the empty text)",
       .results = {1}},
  });
  // Files and folders, system information, programs and processes.
  t.Describe({
      {.name = "Does File/Folder Exist", .parameters = 3,
       .meaning = "1: result variable (raw name); 2: path (path-expanded); 3: TRUE tests for a file, otherwise "
                  "for a folder. TRUE or FALSE",
       .results = {1}},
      {.name = "Check Disk Space", .parameters = 3,
       .meaning = "1: result variable; 2: any path on the volume (path-expanded); 3: TRUE bytes available to "
                  "the user, otherwise the volume's total size (decimal; 0 when the query fails)",
       .results = {1}, .check = CheckVariableRequired<1>},
      {.name = "Delete Files Recursive", .parameters = 1,
       .meaning = "1: pattern, folder and mask (path-expanded): matching files below the folder go, and every "
                  "subfolder left empty; the folder itself stays. A mask of everything at a drive root or "
                  "without a folder deletes nothing. Failures are silent"},
      {.name = "Find All Files", .parameters = 4,
       .meaning = "1: pattern, folder and mask (path-expanded); 2: TRUE searches subfolders; 3: TRUE lists "
                  "folders too (after their contents); 4: result variable: full paths joined by |, an entry "
                  "with a blank, control character, \" or | between double quotes",
       .results = {4}, .check = CheckVariableRequired<4>},
      {.name = "Get File Version", .parameters = 2,
       .meaning = "1: file (path-expanded); 2: result variable: major.minor.release.build of the fixed file "
                  "version, 0.0.0.0 without version information",
       .results = {2}},
      {.name = "Check File Version", .parameters = 5,
       .meaning = "1: result variable (raw name); 2: file (path-expanded); 3: TRUE compares with the file of 4, "
                  "otherwise with the version text of 5; 4: reference file (path-expanded); 5: version text "
                  "(expanded; missing parts 0; a part before a dot that is not an integer is a run-time "
                  "error). TRUE when the file's version is greater",
       .results = {1}},
      {.name = "Register Library", .parameters = 3,
       .meaning = "1: file (path-expanded): .TLB type library, .EXE server (/regserver, /unregserver, not "
                  "waited for), otherwise a DLL's DllRegisterServer/DllUnregisterServer; 2: TRUE registers, "
                  "otherwise unregisters; 3: result variable, optional (TRUE on success)",
       .results = {3}},
      {.name = "Get OS or SP Level", .parameters = 2,
       .meaning = "1: result variable (raw name); 2: TRUE (any case) or -1: the Windows version name (95, 98, "
                  "98SE, ME, NT4, 2000, XP, 2003, VISTA, 2008, UNKNOWN), otherwise the service-pack number",
       .results = {1}},
      {.name = "Get System Settings", .parameters = 2,
       .meaning = "1: result variable (raw name); 2: setting code 0-77 (integer; anything else is a run-time "
                  "error): tests give TRUE or FALSE, queries a text; a code outside 0-77 the empty text",
       .results = {1}},
      {.name = "Get Folder Location", .parameters = 3,
       .meaning = "1: result variable (raw name); 2: folder code 0-27 (integer; anything else is a run-time "
                  "error); 3: TRUE (any case) or -1: the all-users folder where there is one. A folder ends "
                  "with a backslash; one that cannot be found is the empty text",
       .results = {1}},
      // Programs and processes.
      {.name = "Run Program", .parameters = 5,
       .meaning = "1: program or document (path-expanded), started through the shell in its own folder; "
                  "2: TRUE hides its window; 3: command-line parameters (path-expanded); 4: TRUE waits for its "
                  "end; 5: result variable for the exit code (-1 not started; 259 still running), optional",
       .results = {5}},
      {.name = "Run Program As", .parameters = 10,
       .meaning = "1: program (path-expanded); 2: working folder (path-expanded; empty: unchanged); 3: "
                  "command-line parameters (path-expanded); 4: show code 0 shown, 1 hidden, 2 maximized, "
                  "3 minimized, 4 minimized inactive (an integer; anything else is a run-time error); 5: user "
                  "(empty: the engine's account; $VOXL_UAC$: the desktop user); 6: password; 7: domain; 8: "
                  "result variable for the exit code (-1, -7, -8, -9, -11 not started), optional; 9: TRUE waits "
                  "for its end; 10: environment, NAME=VALUE lines separated by CR LF (empty: inherited)",
       .results = {8}},
      {.name = "Check Process", .parameters = 2,
       .meaning = "1: process file name (expanded; ASCII case ignored; a folder part finds nothing); 2: result "
                  "variable (TRUE/FALSE)",
       .results = {2}},
      {.name = "Terminate Program", .parameters = 2,
       .meaning = "1: part of the window title; 2: part of the window class name (both path-expanded, "
                  "case-sensitive; empty matches any, both empty closes nothing): up to ten matching top-level "
                  "windows are asked to close"},
      {.name = "Run Light Mode Setup", .parameters = 4,
       .meaning = "1: compiled script file (path-expanded): a setup program is built beside it from the engine "
                  "and the script, with the script's support files and oru.lib, and started; 2: result variable "
                  "for the exit code (-1 when it cannot be built or started); 3: command line (path-expanded); "
                  "4: TRUE waits for its end (then everything built for it is removed)",
       .results = {2}},
  });
  // Services, shares, permissions, scheduled tasks; web server; .NET and ODBC.
  t.Describe({
      {.name = "Check Service", .parameters = 3,
       .meaning = "1: service name; 2: computer (empty: this one); 3: result variable: STOPPED, STARTING, "
                  "STOPPING, RUNNING, CONTINUE_PENDING, PAUSE_PENDING, PAUSED, or NOTINSTALLED when no state "
                  "can be read",
       .results = {3}},
      {.name = "Create Share", .parameters = 3,
       .meaning = "1: folder, optionally followed by | and a server (each part path-expanded): a path with \\ "
                  "or : is a disk share (upper-cased, X: as X:\\, no trailing backslash), otherwise a printer; "
                  "2: share name (localized); 3: remark (localized). Failures are silent"},
      {.name = "Delete Share", .parameters = 1,
       .meaning = "1: share name, optionally followed by | and a server (localized). Failures are silent"},
      {.name = "Set Access Control", .parameters = 16,
       .meaning = "1: object (localized, path-expanded); 2: Everyone; 3: current user; 4: Authenticated Users; "
                  "5: the account of 6; 6: account name (localized); 7: grant read; 8: grant full; 9: TRUE "
                  "grants, otherwise resets; 10: reset to an empty list; 11: reset to no list; object kind "
                  "12 file or folder, 13 share, 14 registry key, 15 service, 16 printer. Failures are silent"},
      {.name = "Schedule Task", .parameters = 14,
       .meaning = "1: task name (localized); 2: computer; 3: TRUE at system start; 4: TRUE at logon; 5: TRUE "
                  "weekly (the first day word of 6) or daily (\"every day\"); 6: day words; 7: start time (US "
                  "form; not a time: now); 8: TRUE only when connected to the Internet; 9: TRUE interactive; "
                  "10: program; 11: working folder; 12: program parameters; 13: account; 14: password. A "
                  "failure, or a weekly schedule without a day, saves nothing and is told in LASTERROR"},
      {.name = "Delete Scheduled Task", .parameters = 2,
       .meaning = "1: task name (localized); 2: computer. Failures are silent"},
      {.name = "Get IIS Site List", .parameters = 1,
       .meaning = "1: result variable: the server comments of the web sites joined with $NEWLINE$ (empty when "
                  "the web server cannot be reached)",
       .results = {1}},
      {.name = "Get IIS Site Index", .parameters = 2,
       .meaning = "1: site name (server comment, localized); 2: result variable: the site index, 0 when not found",
       .results = {2}},
      {.name = "Get IIS Property", .parameters = 6,
       .meaning = "1: TRUE: the property of the site itself, otherwise of the virtual folder; 3: site index; 4: "
                  "virtual folder (empty: the site root); 5: property name; 6: result variable: the value "
                  "(!ERROR! when the metabase cannot be read, empty from IIS 7)",
       .results = {6}},
      {.name = "Set IIS Property", .parameters = 6,
       .meaning = "1: TRUE: the property of the site itself, otherwise of the virtual folder; 3: site index; 4: "
                  "virtual folder (empty: the site root); 5: property name; 6: value. Failures are silent"},
      {.name = "Create IIS Site", .parameters = 15,
       .meaning = "1: site name (localized); 2: site index (not a number: the next free one; none found: nothing "
                  "is created); 3: IP address; 4: host header; 5: port; 6: secure port; 7: connection time-out; "
                  "8: keep-alive; 9: logging; 10: enable ASP; 11: enable *.exe; 12: unlimited connections; 13: "
                  "IIS 7 flag; 14: maximum connections; 15: server size. Failures are silent"},
      {.name = "Create Virtual Folder", .parameters = 18,
       .meaning = "1: folder name (localized; empty: the site root); 2: physical path; 3: script source; 4: read; "
                  "5: write; 6: browsing; 7: log visits; 8: index; 9: protection 0-3, optionally |pool; 10: "
                  "execute level 0-2, optionally |ASP.NET version (1, 2 or a framework folder); 11: default "
                  "documents on; 12: default documents (localized); 13: footer (localized); 14: anonymous; 15: "
                  "NTLM; 16: basic; 17: MIME map comma text of ext=type; 18: site index. Failures are silent"},
      {.name = "Delete IIS Site", .parameters = 1, .meaning = "1: site index. Failures are silent"},
      {.name = "Delete Virtual Folder", .parameters = 2,
       .meaning = "1: site index; 2: folder name (empty: the site root). Failures are silent"},
      {.name = "Control IIS Site", .parameters = 2,
       .meaning = "1: site index; 2: 0 start, 1 stop, 2 pause, 3 continue (2 and 3 start first). Failures are "
                  "silent"},
      {.name = "IIS Anonymous User", .parameters = 1,
       .meaning = "1: result variable: the web server's anonymous user account (empty when it cannot be learned)",
       .results = {1}},
      {.name = "Generate Native Images", .parameters = 1,
       .meaning = "1: assembly path, optionally followed by | and an install flag (the path part path-expanded; "
                  "no flag: TRUE). The 2.0 native image generator runs; when it fails, the 1.1 one"},
      {.name = "Run .NET Installer Class", .parameters = 2,
       .meaning = "1: assembly path (path-expanded); 2: TRUE installs, otherwise uninstalls (path-expanded). The "
                  "2.0 installer-class tool runs; when it fails, the 1.1 one"},
      {.name = "Register Assembly", .parameters = 1,
       .meaning = "1: assembly path or display name (looked up in the assembly cache folders), optionally followed "
                  "by | and a register flag (no flag: TRUE). The 2.0 registration tool runs with /tlb; when it "
                  "fails, the 1.1 one"},
      {.name = "Remove Assemblies", .parameters = 0,
       .meaning = "Removes the assemblies of the setup's package (MsiAssembly, MsiAssemblyName) from the global "
                  "assembly cache with the engine's own tool, written to the support folder; when it fails, with "
                  "the 1.1 cache utility"},
  });
}

}  // namespace tarn
