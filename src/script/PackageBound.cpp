// Package-bound commands: lines the Windows Installer package carries out itself.
// Executing one marks its reached-property "A<header>" TRUE and exports its run-time
// values as parameter properties "P<header>_<ordinal>".
#include "script/PackageBound.h"

#include <string>
#include <vector>

#include "common/Strings.h"
#include "platform/Platform.h"
#include "script/StubData.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "script/ScriptState.h"
#include "variables/VariableManager.h"

namespace tarn {

const char* const kMissingHeader = "Unable to obtain command headers. Please rebuild your project.";

std::string CommandHeaderOf(const TStubData& stub, size_t line) {
  std::string h = stub.CommandHeader(line);
  // ResetReachedProperties turns HeaderTolerance on around its scan, so lines without a header are
  // skipped there instead of raising kMissingHeader.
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
  // The tolerance is switched off again so header lookups made while lines execute raise on a
  // missing header.
  s.HeaderTolerance = false;
}

namespace {

struct Export {
  int param;
  int slot;  // localization index, 0 when the value is not localized
};

// Expanded, backslash-normalized value of a parameter, translated when `slot` > 0.
std::string ExportValue(TCommandContext& c, int param, int slot) {
  std::string v = c.Vars().ExpandPath(c.Raw(param));
  if (slot > 0) {
    // The translation is looked up by the line's GUID and the slot; only a changed text is
    // expanded again.
    std::string t = LocalizeText(v, c.Guid(), slot);
    if (t != v) v = c.Vars().ExpandPath(t);
  }
  return v;
}

// The shortcut list's short form: first six characters, blanks trimmed, "~1|", the whole name.
std::string ShortcutEntryName(const std::string& name) { return Trim(name.substr(0, 6)) + "~1|" + name; }

// The export values are computed first, and `replaced` overrides them by 0-based position in
// `exports`. Next the line is marked reached in ReachMarks and as A<header>, media is fetched when
// needed, and each value becomes P<header>_<k>, with k counted from 1 in export order.
void RunPackageBound(TCommandContext& c, const std::vector<Export>& exports, bool fetchMedia,
                     const std::vector<std::pair<size_t, std::string>>& replaced = {}) {
  std::vector<std::string> values;
  for (const auto& e : exports) values.push_back(ExportValue(c, e.param, e.slot));
  // Each index must be a valid position in `exports`.
  for (const auto& [index, v] : replaced) values[index] = v;
  std::string header = CommandHeaderOf(c.Stub(), c.Line());
  TScriptState& s = ScriptState();
  // A line beyond ReachMarks' size is not recorded there but still marks A<header> TRUE.
  if (c.Line() < s.ReachMarks.size()) s.ReachMarks[c.Line()] = "TRUE";
  MarkProperty("A" + header, "TRUE");
  // Media is fetched only for build mode 2, a line with a media assignment and a platform media
  // service.
  if (fetchMedia && c.Stub().BuildMode == 2 && !c.Stub().MediaAssignList.At(static_cast<long long>(c.Line())).empty() &&
      Platform().media)
    Platform().media->FetchLineMedia(c.Line());
  // Ordinals follow the export list, not parameter numbers: parameter 3 of Install Files becomes
  // P<header>_1.
  for (size_t i = 0; i < values.size(); ++i) MarkProperty("P" + header + "_" + std::to_string(i + 1), values[i]);
}

std::string ReplaceTildes(const std::string& v) {
  std::string out;
  // Each tilde becomes $NULL$, so `a~b` gives `a$NULL$b`.
  for (char ch : v) out += ch == '~' ? std::string("$NULL$") : std::string(1, ch);
  return out;
}

}  // namespace

void RegisterPackageBoundCommands(TCommandTable& t) {
  // The script catalog is described again so every name attached below has an entry; handlers
  // attached earlier are kept.
  DescribeScriptCommands(t);
  auto simple = [&t](const char* name, std::vector<Export> exports, bool media) {
    // The export list and media flag are captured by value, so each handler keeps its own copy
    // after `simple` returns.
    t.Attach(name, [exports, media](TCommandContext& c) { RunPackageBound(c, exports, media); });
  };
  t.Attach("Write Registry", [](TCommandContext& c) {
    // Only values whose raw text holds a reference are run-time values.
    std::vector<std::string> values;
    std::vector<int> ordinals;
    // Parameters 3 to 5 are exported only when their raw text contains '$', and each keeps the
    // ordinal p - 2. A reference in parameter 5 alone therefore gives only P<header>_3.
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
  });
  simple("Create File Type", {{1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 0}}, false);
  t.Attach("Advertised File Type", [](TCommandContext& c) {
    auto& list = ScriptState().FileTypeList;
    // This appends three entries per line: parameter 1 raw, its translated expansion (slot 1), and
    // parameter 3's translated expansion (slot 2). Only the reached marks follow, with no
    // parameter properties.
    std::string a = c.Raw(1), b = ExportValue(c, 1, 1), d = ExportValue(c, 3, 2);
    list.push_back(a);
    list.push_back(b);
    list.push_back(d);
    RunPackageBound(c, {}, false);
  });
  simple("Create Folder", {{1, 0}}, false);
  for (const char* name : {"Create Shortcut", "Advertised Shortcut"}) {
    t.Attach(name, [](TCommandContext& c) {
      std::string shortcutName = ExportValue(c, 2, 1);
      std::string description = ExportValue(c, 4, 2);
      std::string header = CommandHeaderOf(c.Stub(), c.Line());
      auto& list = ScriptState().ShortcutList;
      // Three entries per shortcut: the property that holds parameter 3 (first export below, hence
      // _1), the short form, and the description. For "My Application" the short form is "My
      // App~1|My Application".
      list.push_back("P" + header + "_1");
      list.push_back(ShortcutEntryName(shortcutName));
      list.push_back(description);
      RunPackageBound(c, {{3, 0}, {1, 0}, {5, 0}, {6, 0}}, false);
    });
  }
  simple("Copy/Move Local Files", {{1, 0}, {3, 0}}, false);
  simple("Delete Files", {{1, 0}}, false);
  simple("Edit INI File", {{1, 0}, {4, 0}, {5, 0}, {6, 0}}, false);
  simple("Set Environment", {{2, 0}}, false);
  simple("Install Files", {{3, 0}}, true);
  simple("Install Assembly", {{3, 0}}, true);
  simple("Control Service", {{1, 1}, {2, 0}}, false);
  simple("Create ODBC DSN", {}, false);
  simple("Install ODBC Driver", {{4, 0}}, true);
  t.Attach("Install Service", [](TCommandContext& c) {
    // Parameter 10 sits at position 4 of this list, so the replacement sends its tilde-replaced
    // value to P<header>_5; parameter 6, listed last, becomes P<header>_9.
    std::vector<Export> e = {{2, 0}, {4, 1}, {5, 2}, {9, 4}, {10, 5}, {13, 0}, {14, 0}, {15, 0}, {6, 3}};
    std::string deps = ReplaceTildes(ExportValue(c, 10, 5));
    RunPackageBound(c, e, true, {{4, deps}});
  });
}

}  // namespace tarn
