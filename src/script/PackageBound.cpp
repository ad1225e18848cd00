// Package-bound commands: lines the Windows Installer package carries out itself.
// Executing one marks its reached-property "A<header>" TRUE and exports its run-time
// values as parameter properties "P<header>_<ordinal>".
#include <string>
#include <vector>

#include "common/Strings.h"
#include "launcher/StubData.h"
#include "script/CommandTable.h"
#include "script/PackageBound.h"
#include "script/Registrations.h"
#include "script/ScriptState.h"
#include "variables/VariableManager.h"

namespace tarn {

const char* const kMissingHeader = "Unable to obtain command headers. Please rebuild your project.";

const std::vector<std::string>& PackageBoundKinds() {
  static const std::vector<std::string> kinds = {
      "Delete Files", "Copy/Move Local Files", "Create Folder", "Create Shortcut", "Advertised Shortcut",
      "Edit INI File", "Install Files", "Install Assembly", "Set Environment", "Install Service",
      "Install ODBC Driver", "Create ODBC DSN", "Control Service", "Write Registry", "Create File Type",
      "Advertised File Type"};
  return kinds;
}

bool IsPackageBound(std::string_view command) {
  for (const auto& k : PackageBoundKinds())
    if (k == command) return true;
  return false;
}

std::string CommandHeaderOf(const TStubData& stub, size_t line) {
  std::string h = stub.CommandHeader(line);
  if (h.empty() && !ScriptState().HeaderTolerance) throw TScriptError(kMissingHeader);
  return h;
}

void ResetReachedProperties(const TStubData& stub) {
  TScriptState& s = ScriptState();
  s.HeaderTolerance = true;
  for (size_t i = 0; i < stub.LineCount(); ++i) {
    std::string h = CommandHeaderOf(stub, i);
    if (!h.empty()) MarkProperty("A" + h, "FALSE");
  }
  s.HeaderTolerance = false;
}

// Web media needed by a line before it runs; installed by the media subsystem.
static void (*g_mediaFetch)(size_t line) = nullptr;
void SetLineMediaFetcher(void (*fetch)(size_t line)) { g_mediaFetch = fetch; }

namespace {

struct Export {
  int param;
  int slot;  // localization index, 0 when the value is not localized
};

// Expanded, backslash-normalized value of a parameter, translated when `slot` > 0.
std::string ExportValue(TCommandContext& c, int param, int slot) {
  std::string v = c.Vars().ExpandPath(c.Raw(param));
  if (slot > 0) {
    std::string t = LocalizeText(v, c.Guid(), slot);
    if (t != v) v = c.Vars().ExpandPath(t);
  }
  return v;
}

// The shortcut list's short form: first six characters, blanks trimmed, "~1|", the whole name.
std::string ShortcutEntryName(const std::string& name) { return Trim(name.substr(0, 6)) + "~1|" + name; }

void RunPackageBound(TCommandContext& c, const std::vector<Export>& exports, bool fetchMedia,
                     const std::vector<std::pair<size_t, std::string>>& replaced = {}) {
  std::vector<std::string> values;
  for (const auto& e : exports) values.push_back(ExportValue(c, e.param, e.slot));
  for (const auto& [index, v] : replaced) values[index] = v;
  std::string header = CommandHeaderOf(c.Stub(), c.Line());
  TScriptState& s = ScriptState();
  if (c.Line() < s.ReachMarks.size()) s.ReachMarks[c.Line()] = "TRUE";
  MarkProperty("A" + header, "TRUE");
  if (fetchMedia && c.Stub().BuildMode == 2 && !c.Stub().MediaAssignList.At(static_cast<long long>(c.Line())).empty() &&
      g_mediaFetch)
    g_mediaFetch(c.Line());
  for (size_t i = 0; i < values.size(); ++i) MarkProperty("P" + header + "_" + std::to_string(i + 1), values[i]);
}

std::string ReplaceTildes(const std::string& v) {
  std::string out;
  for (char ch : v) out += ch == '~' ? std::string("$NULL$") : std::string(1, ch);
  return out;
}

}  // namespace

void RegisterPackageBoundCommands(TCommandTable& t) {
  auto simple = [&t](const char* name, std::vector<Export> exports, bool media, const char* doc) {
    t.Register(name, [exports, media](TCommandContext& c) { RunPackageBound(c, exports, media); }, doc);
  };
  t.Register("Write Registry",
             [](TCommandContext& c) {
               // Only values whose raw text holds a reference are run-time values.
               std::vector<std::string> values;
               std::vector<int> ordinals;
               for (int p = 3; p <= 5; ++p)
                 if (c.Raw(p).find('$') != std::string::npos) {
                   values.push_back(ExportValue(c, p, 0));
                   ordinals.push_back(p - 2);
                 }
               std::string header = CommandHeaderOf(c.Stub(), c.Line());
               TScriptState& s = ScriptState();
               if (c.Line() < s.ReachMarks.size()) s.ReachMarks[c.Line()] = "TRUE";
               MarkProperty("A" + header, "TRUE");
               for (size_t i = 0; i < values.size(); ++i)
                 MarkProperty("P" + header + "_" + std::to_string(ordinals[i]), values[i]);
             },
             "package-bound; exports 1: parameter 3, 2: parameter 4, 3: parameter 5, each only when it holds \"$\"");
  simple("Create File Type", {{1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 0}}, false,
         "package-bound; exports parameters 1 (localized), 2, 3 (localized), 4, 5");
  t.Register("Advertised File Type",
             [](TCommandContext& c) {
               auto& list = ScriptState().FileTypeList;
               std::string a = c.Raw(1), b = ExportValue(c, 1, 1), d = ExportValue(c, 3, 2);
               list.push_back(a);
               list.push_back(b);
               list.push_back(d);
               RunPackageBound(c, {}, false);
             },
             "package-bound; exports nothing; records (raw 1, 1 localized, 3 localized) for the ProgId table");
  simple("Create Folder", {{1, 0}}, false, "package-bound; exports 1: parameter 1");
  for (const char* name : {"Create Shortcut", "Advertised Shortcut"}) {
    t.Register(name,
               [](TCommandContext& c) {
                 std::string shortcutName = ExportValue(c, 2, 1);
                 std::string description = ExportValue(c, 4, 2);
                 std::string header = CommandHeaderOf(c.Stub(), c.Line());
                 auto& list = ScriptState().ShortcutList;
                 list.push_back("P" + header + "_1");
                 list.push_back(ShortcutEntryName(shortcutName));
                 list.push_back(description);
                 RunPackageBound(c, {{3, 0}, {1, 0}, {5, 0}, {6, 0}}, false);
               },
               "package-bound; exports 1: parameter 3, 2: parameter 1, 3: parameter 5, 4: parameter 6; "
               "records the shortcut name (2) and description (4) for translation");
  }
  simple("Copy/Move Local Files", {{1, 0}, {3, 0}}, false, "package-bound; exports 1: parameter 1, 2: parameter 3");
  simple("Delete Files", {{1, 0}}, false, "package-bound; exports 1: parameter 1");
  simple("Edit INI File", {{1, 0}, {4, 0}, {5, 0}, {6, 0}}, false,
         "package-bound; exports parameters 1, 4, 5, 6");
  simple("Set Environment", {{2, 0}}, false, "package-bound; exports 1: parameter 2");
  simple("Install Files", {{3, 0}}, true, "package-bound; exports 1: parameter 3 (target folder); fetches web media");
  simple("Install Assembly", {{3, 0}}, true, "package-bound; exports 1: parameter 3; fetches web media");
  simple("Control Service", {{1, 1}, {2, 0}}, false, "package-bound; exports 1: parameter 1 (localized), 2: parameter 2");
  simple("Create ODBC DSN", {}, false, "package-bound; exports nothing");
  simple("Install ODBC Driver", {{4, 0}}, true, "package-bound; exports 1: parameter 4; fetches web media");
  t.Register("Install Service",
             [](TCommandContext& c) {
               std::vector<Export> e = {{2, 0}, {4, 1}, {5, 2}, {9, 4}, {10, 5}, {13, 0}, {14, 0}, {15, 0}, {6, 3}};
               std::string deps = ReplaceTildes(ExportValue(c, 10, 5));
               RunPackageBound(c, e, true, {{4, deps}});
             },
             "package-bound; exports parameters 2, 4, 5, 9, 10 (\"~\" as \"$NULL$\"), 13, 14, 15, 6; fetches web media");
}

}  // namespace tarn
