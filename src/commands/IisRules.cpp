/*
 * Pure conversions behind the web server commands: parameter texts are split at "|" into a number
 * and an extra part, protection and execute levels become metabase values, and metabase paths,
 * tool folders and argument texts are built from plain strings. Site lists, site indexes and
 * control steps are derived from child lists handed in. Lookups that need the server come in as
 * callbacks (`exists`, `nextFree`, the probe's functions). The code here only decides their order
 * and fallbacks, so it can run without the operating system.
 */
#include "commands/IisRules.h"

#include <climits>

#include "common/Strings.h"
#include "variables/VariableManager.h"

namespace tarn {

// IIS 7.0 gives 70, the smallest value that counts; 6.0 gives 60 and stays false.
bool IisSevenMode(std::optional<int> version) { return version && *version > 69; }

std::string IisServiceName(const std::string& host) { return host + "/w3svc"; }

std::string MetabaseFolderPath(const std::string& folder) { return folder.empty() ? "Root" : "Root/" + folder; }

std::string IisBinding(const std::string& address, const std::string& port, const std::string& hostHeader) {
  return address + ":" + port + ":" + hostHeader;
}

namespace {

// Splits at the first bar only: "3|Pool|x" gives "3" and "Pool|x"; with no bar the whole text
// comes first and the second part is empty.
std::pair<std::string, std::string> SplitBar(const std::string& text) {
  size_t bar = text.find('|');
  if (bar == std::string::npos) return {text, std::string()};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

}  // namespace

// Only the number part is trimmed before parsing, so " 2 |DefaultAppPool" gives level 2 and pool
// "DefaultAppPool"; the pool text is kept as written.
TIisAppProtection ParseAppProtection(const std::string& text) {
  auto [number, pool] = SplitBar(text);
  return {ParseInt32(Trim(number)), pool};
}

std::optional<int32_t> AppCreateMode(int32_t level) {
  switch (level) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return std::nullopt;
  }
}

// "2|2" gives level 2 and version "2", which AspNetFrameworkFolder turns into v2.0.50727; a text
// without a bar leaves the version empty.
TIisExecuteSpec ParseExecuteSpec(const std::string& text) {
  auto [number, version] = SplitBar(text);
  return {ParseInt32(Trim(number)), version};
}

// Levels are cumulative: 1 allows scripts only, 2 or more allows scripts and executables, and 0 or
// negatives allow neither.
bool ExecuteAllowsScripts(int32_t level) { return level >= 1; }
bool ExecuteAllowsExecutables(int32_t level) { return level >= 2; }

// Any other version text passes through unchanged, e.g. "4.0.30319".
std::string AspNetFrameworkFolder(const std::string& version) {
  if (version.empty() || version == "0") return std::string();
  if (version == "1") return "v1.1.4322";
  if (version == "2") return "v2.0.50727";
  return version;
}

// A backslash is added only when missing, so "C:\Windows" and "C:\Windows\" both give
// "C:\Windows\Microsoft.NET\Framework\v2.0.50727" for "v2.0.50727".
std::string AspNetToolFolder(const std::string& windowsFolder, const std::string& frameworkFolder) {
  std::string w = windowsFolder;
  if (!w.empty() && w.back() != '\\') w += '\\';
  return w + "Microsoft.NET\\Framework\\" + frameworkFolder;
}

// Index "3" with folder "app" gives -s "w3svc/3/Root/app"; an empty folder gives -s
// "w3svc/3/Root".
std::string AspNetRegistrationArguments(const std::string& siteIndexText, const std::string& folder) {
  return "-s \"w3svc/" + siteIndexText + "/" + MetabaseFolderPath(folder) + "\"";
}

// Only the first "=" splits an entry, so "x=a=b" maps x to "a=b"; entries keep the order
// FromCommaText yields.
std::vector<std::pair<std::string, std::string>> ParseMimeMap(std::string_view commaText) {
  std::vector<std::pair<std::string, std::string>> r;
  for (const std::string& item : FromCommaText(commaText)) {
    size_t eq = item.find('=');
    if (eq == std::string::npos)
      r.emplace_back(item, std::string());
    else
      r.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return r;
}

// Linear probe from 1 with one `exists` call per candidate: with 1, 2 and 4 in use it returns 3.
std::optional<int32_t> NextFreeSiteIndex(bool serviceReachable, const std::function<bool(int32_t)>& exists) {
  if (!serviceReachable) return std::nullopt;
  for (int32_t i = 1; i < INT32_MAX; ++i)
    if (!exists(i)) return i;
  return std::nullopt;
}

// An integer text wins even when that index is already in use; `nextFree` is called only for
// non-integer text such as "" or "auto".
std::optional<int32_t> CreateSiteIndex(const std::string& text,
                                       const std::function<std::optional<int32_t>()>& nextFree) {
  if (auto v = ParseInt32(Trim(text))) return v;
  return nextFree();
}

// Only IIsWebServer children count (class compared in any case); their comments are joined, so
// sites "A" and "B" give "A$NEWLINE$B" and no sites give "".
std::string IisSiteList(const std::vector<TIisChild>& children) {
  std::string r;
  bool first = true;
  for (const TIisChild& c : children) {
    if (!SameText(c.className, "IIsWebServer")) continue;
    if (!first) r += kIisListSeparator;
    r += c.comment;
    first = false;
  }
  return r;
}

// The class matches in any case but the comment must match exactly; the first match decides, and a
// non-numeric object name gives 0, the same as no match.
int32_t IisSiteIndex(const std::vector<TIisChild>& children, const std::string& comment) {
  for (const TIisChild& c : children) {
    if (!SameText(c.className, "IIsWebServer") || c.comment != comment) continue;
    return ParseInt32(Trim(c.name)).value_or(0);
  }
  return 0;
}

// Codes above 1 push an extra Start first, so 2 gives Start, Pause and 3 gives Start, Continue; a
// code above 3 leaves only that Start, and negative codes give nothing.
std::vector<std::string> ControlSteps(int32_t action) {
  std::vector<std::string> steps;
  if (action > 1) steps.push_back("Start");
  switch (action) {
    case 0: steps.push_back("Start"); break;
    case 1: steps.push_back("Stop"); break;
    case 2: steps.push_back("Pause"); break;
    case 3: steps.push_back("Continue"); break;
    default: break;
  }
  return steps;
}

// A failed save skips the read and gives empty text, as does a read with no value; remove runs in
// both cases once create succeeded, and its outcome is not checked.
std::string ProbeAnonymousUser(const TAnonymousProbe& probe) {
  std::optional<int32_t> index = probe.nextFree();
  if (!index || !probe.create(*index)) return std::string();
  std::string user;
  if (probe.save()) user = probe.read().value_or(std::string());
  probe.remove(*index);
  return user;
}

std::string IisIndexText(int32_t index) { return std::to_string(index); }

}  // namespace tarn
