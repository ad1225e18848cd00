// .NET Framework tool commands: tool paths, command lines, fallback order and
// assembly display names.
#include "commands/DotNetRules.h"

#include <cctype>

namespace tarn {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string TrimBlanks(const std::string& text) {
  // The casts to unsigned char keep std::isspace defined for bytes above 127.
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  // Compares byte by byte through std::tolower, so only single-byte letter case is ignored.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

const char* ToolFile(TDotNetTool tool) {
  switch (tool) {
    case TDotNetTool::NativeImages: return "ngen.exe";
    case TDotNetTool::InstallerClass: return "installutil.exe";
    case TDotNetTool::Registration: return "regasm.exe";
    case TDotNetTool::CacheRemoval: return "gacutil.exe";
  }
  return "";
}

}  // namespace

std::string WithBackslash(const std::string& folder) {
  if (folder.empty() || folder.back() == '\\') return folder;
  return folder + "\\";
}

std::string DotNetToolPath(TDotNetTool tool, bool fallback, const std::string& windowsFolder,
                           const std::string& supportFolder) {
  // Cache removal first uses the support folder. Every other path is the Windows folder plus the
  // 1.1 framework folder for the fallback, or the 2.0 one otherwise, plus the tool file.
  if (tool == TDotNetTool::CacheRemoval && !fallback) return WithBackslash(supportFolder) + kCacheToolFile;
  return WithBackslash(windowsFolder) + (fallback ? kFramework11Folder : kFramework20Folder) + ToolFile(tool);
}

TFlaggedParameter SplitFlaggedParameter(const std::string& parameter) {
  size_t bar = parameter.find('|');
  // Without a bar the flag defaults to TRUE. The split is at the first bar, so "a.dll|FALSE" gives
  // "a.dll" and "FALSE".
  if (bar == std::string::npos) return {parameter, "TRUE"};
  return {parameter.substr(0, bar), parameter.substr(bar + 1)};
}

// The 2.0 run comes first and 1.1 is the fallback. The 1.1 install line is a blank followed by the
// quoted assembly.
std::vector<TToolRun> NativeImageRuns(const std::string& windowsFolder, const std::string& assembly, bool install) {
  // The 2.0 generator takes a verb; the 1.1 one installs by default and removes with /delete.
  return {{DotNetToolPath(TDotNetTool::NativeImages, false, windowsFolder, ""),
           std::string(install ? "install" : "uninstall") + " " + Quoted(assembly)},
          {DotNetToolPath(TDotNetTool::NativeImages, true, windowsFolder, ""),
           std::string(install ? "" : "/delete") + " " + Quoted(assembly)}};
}

std::vector<TToolRun> InstallerClassRuns(const std::string& windowsFolder, const std::string& assembly,
                                         bool install) {
  const std::string parameters = std::string(install ? "" : "/u") + " " + Quoted(assembly);
  return {{DotNetToolPath(TDotNetTool::InstallerClass, false, windowsFolder, ""), parameters},
          {DotNetToolPath(TDotNetTool::InstallerClass, true, windowsFolder, ""), parameters}};
}

std::vector<TToolRun> RegistrationRuns(const std::string& windowsFolder, const std::string& assembly, bool reg) {
  // Registering a.dll gives: /tlb "a.dll" /silent.
  const std::string parameters =
      std::string(reg ? "/tlb" : "/tlb /unregister") + " " + Quoted(assembly) + " /silent";
  return {{DotNetToolPath(TDotNetTool::Registration, false, windowsFolder, ""), parameters},
          {DotNetToolPath(TDotNetTool::Registration, true, windowsFolder, ""), parameters}};
}

int32_t RunWithFallback(const std::vector<TToolRun>& runs, const std::function<int32_t(const TToolRun&)>& start) {
  // Runs are tried in order until one returns 0. The result is that 0 or the last failing code,
  // and an empty list gives 0.
  int32_t code = 0;
  for (const TToolRun& run : runs) {
    code = start(run);
    if (code == 0) break;
  }
  return code;
}

TAssemblyName ParseDisplayName(const std::string& displayName) {
  TAssemblyName a;
  size_t start = 0;
  bool first = true;
  // The <= lets a trailing comma yield a final empty part, and lets an empty display name give an
  // empty name.
  while (start <= displayName.size()) {
    size_t comma = displayName.find(',', start);
    size_t end = comma == std::string::npos ? displayName.size() : comma;
    std::string part = TrimBlanks(displayName.substr(start, end - start));
    if (first) {
      // The first comma-separated part is the name; each later part sets the field whose key it
      // starts with.
      a.name = part;
      first = false;
    } else {
      // A public key token runs to the next comma like every other part, so a
      // processor architecture after it does not end up in the token.
      struct {
        const char* key;
        std::string* value;
      } const keys[] = {{"Version=", &a.version},
                        {"Culture=", &a.culture},
                        {"PublicKeyToken=", &a.publicKeyToken},
                        {"processorArchitecture=", &a.architecture}};
      // Keys match without letter case. A part with no known key is ignored, and a repeated key
      // keeps its last value.
      for (const auto& k : keys) {
        std::string key = k.key;
        if (StartsWithNoCase(part, key)) {
          *k.value = TrimBlanks(part.substr(key.size()));
          break;
        }
      }
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return a;
}

std::string BuildDisplayName(const std::string& name, const std::string& version) {
  return name + ",Version=" + version;
}

bool HasFolderPart(const std::string& assembly) {
  return assembly.find_first_of("\\/:") != std::string::npos;
}

std::vector<std::string> CacheCandidates(const std::string& windowsFolder, const std::string& displayName) {
  const TAssemblyName a = ParseDisplayName(displayName);
  const std::string relative = a.name + "\\" + a.version + "__" + a.publicKeyToken + "\\" + a.name + ".dll";
  std::vector<std::string> candidates;
  for (const char* cache : {"GAC_MSIL", "GAC_32", "GAC_64", "GAC"})
    candidates.push_back(WithBackslash(windowsFolder) + "assembly\\" + cache + "\\" + relative);
  return candidates;
}

std::string CacheRemovalParameters(const std::string& name, const std::string& version) {
  // Quoted: a name or version with blanks stays one argument of the tool.
  return "/u " + Quoted(BuildDisplayName(name, version));
}

std::string AssemblyNamePartQuery(const std::string& component, const std::string& part) {
  // Selects one named part of a component's assembly name from the MsiAssemblyName table, with
  // both texts placed inside single quotes as given.
  return "SELECT `Value` FROM  `MsiAssemblyName` WHERE `Component_`='" + component + "' AND `Name`='" + part + "'";
}

int32_t RemoveAssemblies(const std::string& windowsFolder, const std::string& supportFolder,
                         const TAssemblyReader& read, const std::function<int32_t(const TToolRun&)>& start) {
  int32_t code = 0;
  // The first pass uses the support-folder tool and the second the 1.1 framework tool. The second
  // runs only when the first ends with a non-zero code.
  for (bool fallback : {false, true}) {
    code = 0;
    // The assemblies are read again on each pass. No list, an empty list, or names and versions of
    // unequal length run nothing and leave code 0, which ends the loop.
    std::optional<TPackageAssemblies> assemblies = read();
    if (assemblies && !assemblies->names.empty() && assemblies->names.size() == assemblies->versions.size()) {
      const std::string tool = DotNetToolPath(TDotNetTool::CacheRemoval, fallback, windowsFolder, supportFolder);
      // Every assembly is removed in turn, but code keeps only the last run's result.
      for (size_t i = 0; i < assemblies->names.size(); ++i)
        code = start({tool, CacheRemovalParameters(assemblies->names[i], assemblies->versions[i])});
    }
    if (code == 0) break;
  }
  return code;
}

std::optional<std::string> ParseCacheToolCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return std::nullopt;
  if (arguments[0] != "/u" && arguments[0] != "/U" && arguments[0] != "-u") return std::nullopt;
  std::string name;
  // The arguments after the switch are joined with single blanks, and one pair of surrounding
  // quotes is removed. So "A, and Version=1" give A, Version=1.
  for (size_t i = 1; i < arguments.size(); ++i) name += (i > 1 ? " " : "") + arguments[i];
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  name = TrimBlanks(name);
  if (name.empty()) return std::nullopt;
  return name;
}

int32_t CacheToolExitCode(long result, unsigned long disposition) {
  constexpr unsigned long kUninstalled = 1, kDeletePending = 4;  // the cache's disposition codes
  if (result != 0) return 1;                                      // S_FALSE and failures alike
  // A disposition of zero, uninstalled or delete pending is success, and any other disposition
  // gives 1.
  return disposition == 0 || disposition == kUninstalled || disposition == kDeletePending ? 0 : 1;
}

}  // namespace tarn
