// File, folder and system-information rules (see SystemCommands.h).
#include "commands/SystemCommands.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace tarn {

namespace {

// Renders a test result as the "TRUE"/"FALSE" text that every yes/no setting code returns.
const char* TF(bool b) { return b ? "TRUE" : "FALSE"; }

// A decimal integer as a whole text (optional sign); nullopt otherwise.
std::optional<long long> ToInteger(const std::string& s) {
  // The empty text is not a number, so a version part between two dots, as in "1..2", counts as
  // non-integer.
  if (s.empty()) return std::nullopt;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  // A lone sign such as "-" or "+" is rejected rather than read as zero.
  if (i == s.size()) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
  // Capping the digits at 18 keeps the value below the long long limit, so strtoll cannot
  // overflow; "+007" passes and yields 7, while a 19-digit text yields nullopt.
  if (s.size() - i > 18) return std::nullopt;
  return std::strtoll(s.c_str(), nullptr, 10);
}

// Uppercases byte by byte through unsigned char, so bytes above 127 reach toupper without becoming
// negative.
std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

// ---- versions ----------------------------------------------------------------------------------------

TFourPartVersion VersionFromWords(uint32_t ms, uint32_t ls) {
  // Each 32-bit word holds two 16-bit parts, high half first: ms 0x00050001 and ls 0x0A280000 give
  // 5.1.2600.0.
  TFourPartVersion v;
  v.part[0] = ms >> 16;
  v.part[1] = ms & 0xFFFF;
  v.part[2] = ls >> 16;
  v.part[3] = ls & 0xFFFF;
  return v;
}

std::string FormatVersion(const TFourPartVersion& v) {
  return std::to_string(v.part[0]) + "." + std::to_string(v.part[1]) + "." + std::to_string(v.part[2]) + "." +
         std::to_string(v.part[3]);
}

int CompareVersions(const TFourPartVersion& a, const TFourPartVersion& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.part[i] != b.part[i]) return a.part[i] > b.part[i] ? 1 : -1;
  }
  return 0;
}

TFourPartVersion ParseVersionText(const std::string& text, bool strictParts) {
  TFourPartVersion v;
  std::string rest = text;
  for (int i = 0; i < 4; ++i) {
    if (rest.empty()) break;  // every further part is 0
    size_t dot = rest.find('.');
    if (dot != std::string::npos) {
      std::optional<long long> n = ToInteger(rest.substr(0, dot));
      if (!n && strictParts) throw std::invalid_argument("'" + rest.substr(0, dot) + "' is not a valid integer value");
      // Without strictParts a bad part such as the "x" of "1.x.3" becomes 0 and parsing goes on,
      // giving 1.0.3.0.
      v.part[i] = n ? static_cast<uint32_t>(*n) : 0;
      rest.erase(0, dot + 1);
    } else {
      std::optional<long long> n = ToInteger(rest);
      v.part[i] = n ? static_cast<uint32_t>(*n) : 0;
      rest.clear();
    }
  }
  return v;
}

// ---- Windows version ----------------------------------------------------------------------------------

uint32_t EffectiveMinor(const TWindowsVersion& v) {
  // Only the non-NT family is adjusted; an NT version numbered 4.10 keeps minor 10.
  if (!v.nt && v.major == 4 && v.minor == 10 && v.build >= 0x040A08AEu) return 11;
  return v.minor;
}

int ServicePackNumber(const std::string& text) {
  // Counting down means a text holding "10" returns 10 before its "1" could match; "Service Pack
  // 2" returns 2 once 10 down to 3 have failed.
  for (int n = 10; n >= 1; --n)
    if (text.find(std::to_string(n)) != std::string::npos) return n;
  return 0;
}

bool VersionAtLeast(const TWindowsVersion& v, uint32_t major, uint32_t minor) {
  // The comparison uses the effective minor, so a late 4.10 build passes a test for 4.11.
  return v.major > major || (v.major == major && EffectiveMinor(v) >= minor);
}

std::string WindowsVersionName(const TWindowsVersion& v, bool server) {
  uint32_t minor = EffectiveMinor(v);
  if (v.nt) {
    if (v.major == 4 && minor == 0) return "NT4";
    if (v.major == 5 && minor == 0) return "2000";
    if (v.major == 5 && minor == 1) return "XP";
    if (v.major == 5 && minor == 2) return "2003";
    // Version 6.0 is named "2008" only when the service pack is at least 1 and the machine is a
    // server; otherwise it is "VISTA".
    if (v.major == 6 && minor == 0) return ServicePackNumber(v.servicePack) >= 1 && server ? "2008" : "VISTA";
  } else if (v.major == 4) {
    if (minor == 0) return "95";
    if (minor == 10) return "98";
    if (minor == 11) return "98SE";
    if (minor == 90) return "ME";
  }
  return "UNKNOWN";
}

// ---- Get System Settings ------------------------------------------------------------------------------

TFourPartVersion BrowserTableVersion(int code) {
  // Row code - 37 holds the minimum version for that code, so code 37 uses the first row and code
  // 52 the last.
  static const uint32_t table[16][4] = {
      {6, 0, 2800, 1106}, {6, 0, 2600, 0},    {5, 5, 4807, 2300},  {5, 5, 4522, 1800},
      {5, 5, 4134, 100},  {5, 0, 3502, 5400}, {5, 0, 3314, 2100},  {5, 0, 2919, 6307},
      {5, 0, 2014, 213},  {4, 72, 3612, 1707}, {4, 72, 3110, 3},   {4, 72, 2106, 7},
      {4, 71, 1712, 5},   {4, 70, 1300, 0},   {4, 70, 1215, 0},    {4, 70, 1155, 0},
  };
  TFourPartVersion v;
  // Outside 37 to 52 every part stays 0, which any version equals or exceeds, since parts compare
  // as unsigned.
  if (code >= 37 && code <= 52)
    for (int i = 0; i < 4; ++i) v.part[i] = table[code - 37][i];
  return v;
}

int WebServerTableVersion(int code) {
  switch (code) {
    case 53: return 60;
    case 54: return 51;
    case 55: return 50;
    case 56: return 40;
    case 57: return 30;
    case 58: return 20;
    case 73: return 70;
    default: return -1;
  }
}

bool ScreenAtLeast(int width, int height, int minWidth, int minHeight) {
  // Either orientation passes: a 600 by 800 screen meets the 800 by 600 test through the second
  // clause.
  return (width >= minWidth && height >= minHeight) || (height >= minWidth && width >= minHeight);
}

std::string SystemSetting(int code, const TSystemFacts& f) {
  // Each fact is fetched through its callback only when a code reaches it, and version() asks
  // again on every use rather than caching.
  auto version = [&] { return f.version(); };
  auto atLeast = [&](uint32_t M, uint32_t m) { return TF(VersionAtLeast(version(), M, m)); };
  // On the non-NT family every user counts as an administrator; only NT asks about group
  // membership.
  auto admin = [&] { return version().nt ? f.inGroup(544) : true; };
  if (code == 0) return TF(admin());
  if (code >= 1 && code <= 7) {
    // Codes 1 to 7 double from 32: code 1 tests 32 MiB, code 3 tests 128 MiB and code 7 tests 2048
    // MiB, each accepted from 2 MiB below that size, so code 3 needs at least 126 MiB, which is
    // 132120576 bytes.
    uint64_t n = uint64_t(32) << (code - 1);
    return TF(f.totalPhysicalMemory() >= (n - 2) * 1048576ull);
  }
  if (code >= 8 && code <= 12) {
    // Row code - 8 holds the width and the height; code 10, for example, needs 1280 by 1024.
    static const int sizes[5][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};
    auto [w, h] = f.screenSize();
    return TF(ScreenAtLeast(w, h, sizes[code - 8][0], sizes[code - 8][1]));
  }
  if (code >= 13 && code <= 16) {
    static const int depth[4] = {8, 16, 24, 32};
    // Code 13 needs 8 bits per pixel and code 16 needs 32.
    return TF(f.bitsPerPixel() >= depth[code - 13]);
  }
  // Codes 27 to 32 need a service-pack number of at least code - 26, so code 27 needs 1 and code
  // 32 needs 6.
  if (code >= 27 && code <= 32) return TF(ServicePackNumber(version().servicePack) >= code - 26);
  if (code >= 37 && code <= 52) return TF(CompareVersions(f.browserFileVersion(), BrowserTableVersion(code)) >= 0);
  if ((code >= 53 && code <= 58) || code == 73) {
    std::optional<int> w = f.webServerVersion();
    // A missing web server answers FALSE; otherwise its major * 10 + minor must reach the code's
    // value, so code 54 needs 51 or more.
    return TF(w && *w >= WebServerTableVersion(code));
  }
  // The range checks above run first, so this switch handles only single codes and returns the
  // empty text for any code listed nowhere.
  switch (code) {
    case 17: return TF(!version().nt);
    case 18: return TF(version().nt);
    // Codes 19 and 23 give the same test.
    case 19: case 23: return atLeast(4, 0);
    case 20: return atLeast(4, 10);
    case 21: return atLeast(4, 11);
    case 22: return atLeast(4, 90);
    case 24: return atLeast(5, 0);
    case 25: return atLeast(5, 1);
    case 26: return atLeast(5, 2);
    case 33: {
      std::optional<uint32_t> t = f.languageTranslation();
      // Only the low 16 bits of the first translation entry are returned, in decimal; without an
      // entry the result is empty.
      return t ? std::to_string(*t & 0xFFFF) : std::string();
    }
    case 34: {
      std::optional<uint32_t> t = f.languageTranslation();
      return t ? f.languageName(*t) : std::string();
    }
    case 35: return f.registeredOwner(false);
    case 36: return f.registeredOwner(true);
    case 59: return f.webServerAnonymousUser();
    case 60: return f.userName();
    case 61: return f.computerName();
    case 62: return version().nt ? f.userDomain() : std::string();
    case 63: {
      // Administrator is checked before the other groups, so a member of several groups reports
      // the first match; on the non-NT family this always answers "ADMIN".
      if (admin()) return "ADMIN";
      bool nt = version().nt;
      if (nt && f.inGroup(547)) return "POWER";
      if (nt && f.inGroup(545)) return "USER";
      if (nt && f.inGroup(546)) return "GUEST";
      return "ERROR";
    }
    case 64: return std::to_string(f.logicalPixelsX());
    case 65: return TF(f.wow64());
    case 66: return TF(f.systemMetric(kSmTabletPc));
    case 67: return TF(f.systemMetric(kSmMediaCenter));
    case 68: return TF(f.server());
    case 69: return atLeast(6, 0);
    case 70: return TF(f.vmware());
    case 71: return TF(f.virtualPc());
    case 72: {
      // The registry text is parsed leniently, so a malformed part counts as 0 instead of
      // throwing; the result must reach 7.0.5730.11.
      TFourPartVersion ie = ParseVersionText(f.browserRegistryVersion(), false);
      TFourPartVersion need;
      need.part[0] = 7, need.part[1] = 0, need.part[2] = 5730, need.part[3] = 11;
      return TF(CompareVersions(ie, need) >= 0);
    }
    // TRUE only when neither virtual-machine check reports true.
    case 74: return TF(!f.vmware() && !f.virtualPc());
    case 75: {
      std::optional<int> a = f.nativeArchitecture();
      // Without a native-architecture answer the machine reports "X86", the same as value 0.
      if (!a) return "X86";
      switch (*a) {
        case 0: return "X86";
        case 6: return "IA64";
        case 9: return "AMD64";
        default: return "UNKNOWN";
      }
    }
    case 76: {
      TWindowsVersion v = version();
      // Any major from 6 up qualifies here, unlike the exact 6.0 match of WindowsVersionName.
      return TF(v.major >= 6 && ServicePackNumber(v.servicePack) >= 1 && f.server());
    }
    case 77: return TF(f.elevated());
    default: return std::string();
  }
}

// ---- Get Folder Location ------------------------------------------------------------------------------

TFolderRequest FolderRequest(int code, bool allUsers) {
  // shell passes its number straight through, and pick takes the second number when allUsers is
  // set, so codes built with shell alone ignore allUsers.
  auto shell = [](int csidl) { return TFolderRequest{TFolderKind::Shell, csidl}; };
  auto pick = [&](int user, int all) { return shell(allUsers ? all : user); };
  switch (code) {
    case 0: return shell(32);
    case 1: return shell(33);
    case 2: return pick(5, 46);
    case 3: return pick(6, 31);
    case 4: return pick(13, 53);
    case 5: return pick(39, 54);
    case 6: return pick(14, 55);
    case 7: return shell(19);
    case 8: return shell(27);
    case 9: return {TFolderKind::BootFolder, -1};
    case 10: return {TFolderKind::CdRom, -1};
    case 11: return pick(48, 47);
    case 12: return pick(11, 22);
    case 13: return pick(7, 24);
    case 14: return pick(2, 23);
    case 15: return pick(26, 35);
    case 16: return shell(59);
    case 17: return pick(0, 25);
    case 18: return shell(20);
    case 19: return pick(40, 62);
    // Code 20 changes the kind, not just the number: the all-users form asks for CommonFiles and
    // the per-user form for ProgramFiles.
    case 20: return allUsers ? TFolderRequest{TFolderKind::CommonFiles, 43} : TFolderRequest{TFolderKind::ProgramFiles, 38};
    case 21: return shell(8);
    case 22: return shell(9);
    case 23: return {TFolderKind::SystemFolder, -1};
    case 24: return shell(21);
    case 25: return {TFolderKind::WindowsFolder, -1};
    case 26: return {TFolderKind::QuickLaunch, -1};
    case 27: return {TFolderKind::WebRoot, -1};
    // An unknown code yields kind None with csidl -1.
    default: return {};
  }
}

std::string WithTrailingBackslash(const std::string& folder) {
  // The empty text stays empty, so a missing folder does not turn into "\".
  if (folder.empty() || folder.back() == '\\') return folder;
  return folder + "\\";
}

std::string QuickLaunchFolder(const std::string& appData) {
  if (appData.empty()) return std::string();
  // For "C:\Data" this yields "C:\Data\Microsoft\Internet Explorer\Quick Launch\"; an existing
  // trailing backslash is not doubled.
  return WithTrailingBackslash(appData) + "Microsoft\\Internet Explorer\\Quick Launch\\";
}

// With no comma, find returns npos and substr keeps the whole text; "C:\Site,,1" gives "C:\Site".
std::string VirtualRootFolder(const std::string& value) { return value.substr(0, value.find(',')); }

std::string FirstCdRomDrive(const std::function<bool(const std::string& root)>& isCdRom) {
  // Letters are asked in order and the first true answer wins, so with CD drives at E and F the
  // result is "E:\".
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = std::string(1, letter) + ":\\";
    if (isCdRom(root)) return root;
  }
  return std::string();
}

// "-1" must match exactly, while "TRUE" matches in any case; surrounding blanks make both fail.
bool IsTrueOrMinusOne(const std::string& raw) { return raw == "-1" || Upper(raw) == "TRUE"; }

// ---- file search --------------------------------------------------------------------------------------

namespace {

void SearchInto(const std::string& folder, const std::string& mask, bool recurse, bool includeFolders,
                const TEnumerate& enumerate, const TSearchHooks& hooks, std::vector<std::string>& out, bool& stopped) {
  // Called once for each folder visited, the starting folder included.
  if (hooks.enterFolder) hooks.enterFolder();
  // Subfolders are listed with "*.*", so recursion reaches every folder whatever the mask; the
  // mask filters only files, in the second pass.
  for (const TDirEntry& e : enumerate(folder, "*.*")) {
    if (stopped) return;
    // Files and the "." and ".." entries are skipped here; files come from the masked listing
    // below.
    if (!e.folder || e.name == "." || e.name == "..") continue;
    // Recursing before adding the subfolder puts its contents ahead of the folder itself in the
    // results.
    if (recurse) SearchInto(folder + e.name + "\\", mask, recurse, includeFolders, enumerate, hooks, out, stopped);
    // stopped is shared by reference down the recursion, so a stop answered deep inside ends every
    // level.
    if (stopped) return;
    // With includeFolders every subfolder is added, whatever the mask.
    if (includeFolders) out.push_back(folder + e.name);
    if (hooks.stop && hooks.stop()) stopped = true;
  }
  for (const TDirEntry& e : enumerate(folder, mask)) {
    if (stopped) return;
    if (e.folder) continue;
    out.push_back(folder + e.name);
    // Reports the path as stored, after it is added and before stop is asked.
    if (hooks.foundFile) hooks.foundFile(out.back());
    if (hooks.stop && hooks.stop()) stopped = true;
  }
}

}  // namespace

std::vector<std::string> SearchFiles(const std::string& pattern, bool recurse, bool includeFolders,
                                     const TEnumerate& enumerate, const TSearchHooks& hooks) {
  // The pattern splits at its last backslash or colon: "C:\Temp\*.log" gives folder "C:\Temp\" and
  // mask "*.log", and "*.txt" gives an empty folder and mask "*.txt".
  size_t cut = pattern.find_last_of("\\:");
  std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  // A drive-only folder such as the "C:" of "C:*.txt" becomes "C:\", so joined paths read
  // "C:\name".
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  std::vector<std::string> out;
  bool stopped = false;
  SearchInto(folder, mask, recurse, includeFolders, enumerate, hooks, out, stopped);
  return out;
}

std::string JoinDelimited(const std::vector<std::string>& entries) {
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += '|';
    const std::string& e = entries[i];
    bool quote = false;
    // Any byte at or below the blank, a double quote or a bar makes the entry quoted; an empty
    // entry has none of these and is written as nothing between bars.
    for (unsigned char ch : e)
      if (ch <= ' ' || ch == '"' || ch == '|') quote = true;
    if (!quote) {
      out += e;
      continue;
    }
    out += '"';
    for (char ch : e) {
      // Each inner double quote is written twice, so say "hi" becomes "say ""hi""" once wrapped.
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  return out;
}

namespace {

// A pattern that would sweep a whole drive or the current folder because a part
// of it expanded to nothing: "\*.*", "C:\*", "*.*".
bool SweepsRoot(const std::string& pattern) {
  size_t cut = pattern.find_last_of("\\:");
  std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  // Only a mask of "*" or "*.*" counts as everything, so "*.tmp" on a drive root is allowed.
  bool everything = mask == "*" || mask == "*.*";
  // The root forms are "", "\", "C:" and "C:\"; "C:\Temp\" is not one of them, so "C:\Temp\*"
  // proceeds.
  bool root = folder.empty() || folder == "\\" ||
              (folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':' &&
               (folder.size() == 2 || folder[2] == '\\'));
  return everything && root;
}

}  // namespace

void DeleteFilesRecursive(const std::string& pattern, const TEnumerate& enumerate, const TDeleteActions& actions) {
  // An empty pattern, or one that sweeps a root or the current folder, deletes nothing.
  if (pattern.empty() || SweepsRoot(pattern)) return;
  std::vector<std::string> found = SearchFiles(pattern, true, true, enumerate);
  for (;;) {
    // Files are deleted in reverse search order, then folders are removed in reverse order in a
    // separate pass.
    for (auto it = found.rbegin(); it != found.rend(); ++it) actions.deleteFile(*it);
    for (auto it = found.rbegin(); it != found.rend(); ++it) actions.removeFolder(*it);
    // The search repeats after each round and stops once a round finds as many entries as the
    // round before, so entries that stay put end the loop; when everything is gone, one more round
    // over the empty result ends it.
    std::vector<std::string> again = SearchFiles(pattern, true, true, enumerate);
    if (again.size() == found.size()) return;
    found = std::move(again);
  }
}

TLibraryKind LibraryKindOf(const std::string& path) {
  // Only the last dot, slash, backslash or colon counts, so a dot in a folder name, as in
  // "C:\a.b\lib", gives no extension and the default Library kind.
  size_t dot = path.find_last_of(".\\/:");
  std::string ext = (dot != std::string::npos && path[dot] == '.') ? Upper(path.substr(dot)) : std::string();
  if (ext == ".TLB") return TLibraryKind::TypeLibrary;
  if (ext == ".EXE") return TLibraryKind::Program;
  return TLibraryKind::Library;
}

}  // namespace tarn
