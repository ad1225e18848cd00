// File, folder and system-information rules: the Windows facts come from
// fakes, so each table states what a script sees for a given machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "commands/SystemCommands.h"

using namespace tarn;

namespace {

TWindowsVersion Nt(uint32_t major, uint32_t minor, std::string sp = "") {
  return {.nt = true, .major = major, .minor = minor, .build = 0, .servicePack = std::move(sp)};
}
TWindowsVersion Win9x(uint32_t minor, uint32_t build = 0) {
  return {.nt = false, .major = 4, .minor = minor, .build = build, .servicePack = ""};
}

// ---- version names and service packs --------------------------------------------------------------

struct NameCase {
  TWindowsVersion v;
  bool server;
  const char* name;
};

// Each row gives a version, the server flag passed as the second argument, and the expected name.
// Per the rows, 6.0 is VISTA unless it is both a server and has a service pack, which makes it
// 2008. Anything from 6.1 up, or below 4.0, is UNKNOWN. In the other family, minor 10 splits on
// the build: 0x040A07CE gives 98 and 0x040A08AE gives 98SE. 0xC40A08AE has its top bit set, and it
// still gives 98SE, so the build is compared unsigned.
TEST(WindowsVersionName, FollowsTheVersionTable) {
  const NameCase cases[] = {
      {Nt(4, 0), false, "NT4"},
      {Nt(5, 0), false, "2000"},
      {Nt(5, 1, "Service Pack 3"), false, "XP"},
      {Nt(5, 2), true, "2003"},
      {Nt(6, 0), false, "VISTA"},
      {Nt(6, 0, "Service Pack 1"), false, "VISTA"},  // a workstation
      {Nt(6, 0), true, "VISTA"},                     // a server without service pack
      {Nt(6, 0, "Service Pack 1"), true, "2008"},
      {Nt(6, 1), false, "UNKNOWN"},
      {Nt(10, 0), true, "UNKNOWN"},
      {Nt(3, 51), false, "UNKNOWN"},
      {Win9x(0), false, "95"},
      {Win9x(10, 0x040A07CE), false, "98"},
      {Win9x(10, 0x040A08AE), false, "98SE"},
      {Win9x(10, 0xC40A08AE), false, "98SE"},  // compared unsigned
      {Win9x(90), false, "ME"},
      {Win9x(11), false, "98SE"},
      {{.nt = false, .major = 5, .minor = 0, .build = 0, .servicePack = ""}, false, "UNKNOWN"},
  };
  // The failure message prints every version field so that a failing row can be picked out.
  for (const NameCase& c : cases)
    EXPECT_EQ(WindowsVersionName(c.v, c.server), c.name)
        << c.v.nt << " " << c.v.major << "." << c.v.minor << " build " << c.v.build << " " << c.v.servicePack;
}

TEST(ServicePackNumber, TakesTheHighestNumberFoundAnywhere) {
  // Text without digits gives 0, and a letter after the digits ends the number, so "6a" reads as
  // 6. A label other than "Service Pack" still yields its number, as "Build 7" gives 7.
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"Service Pack 2", 2}, {"Service Pack 6a", 6}, {"Service Pack 10", 10},
      {"Build 7", 7}, {"Service Pack 1, v.1111", 1}, {"SP 0", 0}, {"Service Pack 12", 2},
  };
  for (auto [text, n] : cases) EXPECT_EQ(ServicePackNumber(text), n) << text;
}

// ---- versions as four numbers ------------------------------------------------------------------------

TEST(FourPartVersion, WordsFormatAndCompare) {
  // The two words hold the four parts as 16-bit halves, high half first. 0x0006 gives 6, 0x0000
  // gives 0, 0x0B00 gives 2816 and 0x0001 gives 1.
  EXPECT_EQ(FormatVersion(VersionFromWords(0x00060000, 0x0B000001)), "6.0.2816.1");
  // A full high half of 0xFFFF prints as 65535, so the parts are not read as signed.
  EXPECT_EQ(FormatVersion(VersionFromWords(0xFFFF0001, 0x00020003)), "65535.1.2.3");
  // A value-initialized version has all four parts zero.
  EXPECT_EQ(FormatVersion({}), "0.0.0.0");
  // Builds a version from its four parts directly, without going through words or text.
  auto v = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    TFourPartVersion r;
    r.part[0] = a, r.part[1] = b, r.part[2] = c, r.part[3] = d;
    return r;
  };
  const struct { TFourPartVersion a, b; int cmp; } cases[] = {
      {v(6, 0, 0, 0), v(6, 0, 0, 0), 0},   {v(6, 0, 0, 1), v(6, 0, 0, 0), 1},
      {v(5, 9, 9, 9), v(6, 0, 0, 0), -1},  {v(6, 1, 0, 0), v(6, 0, 9999, 9999), 1},
      {v(0, 0, 0, 65535), v(0, 0, 1, 0), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.cmp) << FormatVersion(c.a) << " " << FormatVersion(c.b);
}

TEST(FourPartVersion, ReferenceTextIsTakenApartLeftToRight) {
  // Missing parts become 0 and a fifth part is dropped. A final part that is not a number
  // ("6.0.x") or is empty ("1.2.") also becomes 0, and in both modes without an error.
  const std::pair<const char*, const char*> cases[] = {
      {"6.0", "6.0.0.0"},          {"6", "6.0.0.0"},         {"", "0.0.0.0"},
      {"1.2.3.4", "1.2.3.4"},      {"1.2.3.4.5", "1.2.3.4"}, {"7.0.5730.11", "7.0.5730.11"},
      {"6.0.x", "6.0.0.0"},        {"1.2.", "1.2.0.0"},      {"4.72.3612.1707", "4.72.3612.1707"},
  };
  // For all these texts the strict and the lenient parse must give the same four numbers.
  for (auto [text, expected] : cases) {
    EXPECT_EQ(FormatVersion(ParseVersionText(text, true)), expected) << text;
    EXPECT_EQ(FormatVersion(ParseVersionText(text, false)), expected) << text;
  }
  // A part before a dot that is not a number: an error when strict, 0 otherwise.
  EXPECT_THROW(ParseVersionText("6.x.1", true), std::invalid_argument);
  // An empty part before a dot counts as not a number.
  EXPECT_THROW(ParseVersionText(".1", true), std::invalid_argument);
  // When lenient, the bad part becomes 0 and the parse carries on, so the 1 after it still lands
  // in the third place.
  EXPECT_EQ(FormatVersion(ParseVersionText("6.x.1", false)), "6.0.1.0");
}

// ---- Get System Settings --------------------------------------------------------------------------

// A machine that answers every question; each case changes what it needs.
struct FakeMachine {
  // The defaults are NT 5.1 with Service Pack 2 (XP in the name table), membership of group 545
  // only, 512 MB, 1024x768 at 32 bits, browser 6.0.2816.1, no web server and architecture 0. The
  // machine is neither a server nor virtual nor elevated.
  TWindowsVersion version = Nt(5, 1, "Service Pack 2");
  std::set<int> groups = {545};
  uint64_t memory = 512ull << 20;
  int width = 1024, height = 768, bits = 32;
  // Resetting this to empty makes codes 33 and 34 answer "". The 1033 that code 33 gives equals
  // the low 16 bits, 0x0409, of this value.
  std::optional<uint32_t> translation = 0x04B00409u;
  TFourPartVersion browser = VersionFromWords(0x00060000, 0x0B000001);  // 6.0.2816.1
  // Empty means no web server. A value holds major*10+minor, so 51 is 5.1 and 75 is 7.5.
  std::optional<int> webServer;
  bool server = false, vmware = false, vpc = false, wow64 = false, elevated = false;
  std::string ieVersion = "6.0.2900.2180";
  // Empty makes code 75 answer X86, as the "no GetNativeSystemInfo" row expects.
  std::optional<int> architecture = 0;

  // Most lambdas capture this, so the FakeMachine must outlive the returned facts. In the tests it
  // lives for the whole call to SystemSetting.
  TSystemFacts Facts() const {
    TSystemFacts f;
    f.version = [this] { return version; };
    f.inGroup = [this](int g) { return groups.count(g) > 0; };
    f.totalPhysicalMemory = [this] { return memory; };
    f.screenSize = [this] { return std::make_pair(width, height); };
    f.bitsPerPixel = [this] { return bits; };
    f.languageTranslation = [this] { return translation; };
    // Only the default translation has a name; any other translation reads as "?".
    f.languageName = [](uint32_t t) { return t == 0x04B00409u ? std::string("English (United States)") : "?"; };
    // The flag picks the organization ("Org") instead of the owner.
    f.registeredOwner = [](bool org) { return std::string(org ? "Org" : "Owner"); };
    f.browserFileVersion = [this] { return browser; };
    f.webServerVersion = [this] { return webServer; };
    f.webServerAnonymousUser = [] { return std::string("IUSR_HOST"); };
    f.userName = [] { return std::string("alice"); };
    f.computerName = [] { return std::string("HOST"); };
    f.userDomain = [] { return std::string("HOSTDOM"); };
    f.logicalPixelsX = [] { return 96; };
    f.wow64 = [this] { return wow64; };
    // Only kSmTabletPc answers true, which is why the tablet row reads TRUE and the media center
    // row FALSE.
    f.systemMetric = [](int m) { return m == kSmTabletPc; };
    f.server = [this] { return server; };
    f.vmware = [this] { return vmware; };
    f.virtualPc = [this] { return vpc; };
    f.browserRegistryVersion = [this] { return ieVersion; };
    f.nativeArchitecture = [this] { return architecture; };
    f.elevated = [this] { return elevated; };
    return f;
  }
};

// One row of kSettings: setup changes a default machine, and code is then asked of it.
struct SettingCase {
  const char* what;
  void (*setup)(FakeMachine&);
  // Codes -1 and 78 lie outside the table and must answer "".
  int code;
  // Answers are text: TRUE or FALSE, a number, a name, or "" when nothing is known.
  const char* expected;
};

// Keeps the default machine unchanged.
void Nothing(FakeMachine&) {}

// Code 0 is TRUE for group 544 and always TRUE on the other family. Codes 1, 5, 6 and 7 test for
// at least 32, 512, 1024 and 2048 MB, allowing 2 MB less: 510 passes for 512 and 509 fails. Codes
// 9 and 10 compare screen sizes in either orientation, so 768x1024 meets 1024x768, while 1024x600
// fails because its shorter side is too small. Codes 14 to 16 are colour depths.
const SettingCase kSettings[] = {
    {"not an administrator", Nothing, 0, "FALSE"},
    {"administrator", [](FakeMachine& m) { m.groups = {544}; }, 0, "TRUE"},
    {"other family: always administrator", [](FakeMachine& m) { m.version = Win9x(10); }, 0, "TRUE"},
    {"512 MB: at least 512", Nothing, 5, "TRUE"},
    {"512 MB: not 1024", Nothing, 6, "FALSE"},
    {"510 MB counts as 512", [](FakeMachine& m) { m.memory = 510ull << 20; }, 5, "TRUE"},
    {"509 MB does not", [](FakeMachine& m) { m.memory = 509ull << 20; }, 5, "FALSE"},
    {"2046 MB counts as 2048", [](FakeMachine& m) { m.memory = 2046ull << 20; }, 7, "TRUE"},
    {"30 MB counts as 32", [](FakeMachine& m) { m.memory = 30ull << 20; }, 1, "TRUE"},
    {"1024x768 at least 1024x768", Nothing, 9, "TRUE"},
    {"1024x768 not 1280x1024", Nothing, 10, "FALSE"},
    {"portrait 768x1024 at least 1024x768", [](FakeMachine& m) { m.width = 768, m.height = 1024; }, 9, "TRUE"},
    {"800x600 not 1024x768", [](FakeMachine& m) { m.width = 800, m.height = 600; }, 9, "FALSE"},
    {"1024x600 not 1024x768 either way", [](FakeMachine& m) { m.width = 1024, m.height = 600; }, 9, "FALSE"},
    {"32 bits at least 32", Nothing, 16, "TRUE"},
    {"16 bits not 24", [](FakeMachine& m) { m.bits = 16; }, 15, "FALSE"},
    {"16 bits at least 16", [](FakeMachine& m) { m.bits = 16; }, 14, "TRUE"},
    {"NT: not the other family", Nothing, 17, "FALSE"},
    {"NT family", Nothing, 18, "TRUE"},
    {"XP at least 4.0", Nothing, 19, "TRUE"},
    {"XP at least 4.0 (again)", Nothing, 23, "TRUE"},
    {"XP at least 5.1", Nothing, 25, "TRUE"},
    {"XP not 5.2", Nothing, 26, "FALSE"},
    {"98 first edition not 4.11", [](FakeMachine& m) { m.version = Win9x(10, 0x040A07CE); }, 21, "FALSE"},
    {"98 first edition at least 4.10", [](FakeMachine& m) { m.version = Win9x(10, 0x040A07CE); }, 20, "TRUE"},
    {"98 second edition at least 4.11", [](FakeMachine& m) { m.version = Win9x(10, 0x040A08AE); }, 21, "TRUE"},
    {"98 second edition not 4.90", [](FakeMachine& m) { m.version = Win9x(10, 0x040A08AE); }, 22, "FALSE"},
    {"NT4 at least 4.10 (minor 0 < 10 fails)", [](FakeMachine& m) { m.version = Nt(4, 0); }, 20, "FALSE"},
    {"SP2 at least 2", Nothing, 28, "TRUE"},
    {"SP2 not 3", Nothing, 29, "FALSE"},
    {"no service pack: not 1", [](FakeMachine& m) { m.version = Nt(5, 1); }, 27, "FALSE"},
    {"language identifier", Nothing, 33, "1033"},
    {"language name", Nothing, 34, "English (United States)"},
    {"no translation: empty identifier", [](FakeMachine& m) { m.translation.reset(); }, 33, ""},
    {"no translation: empty name", [](FakeMachine& m) { m.translation.reset(); }, 34, ""},
    {"owner", Nothing, 35, "Owner"},
    {"organization", Nothing, 36, "Org"},
    {"browser 6.0.2816.1 at least 6.0.2800.1106", Nothing, 37, "TRUE"},
    {"browser 6.0.2816.1 at least 4.70.1155.0", Nothing, 52, "TRUE"},
    {"browser 6.0.2600.0 not 6.0.2800.1106",
     [](FakeMachine& m) { m.browser = VersionFromWords(0x00060000, 0x0A280000); }, 37, "FALSE"},
    {"browser 6.0.2600.0 at least itself",
     [](FakeMachine& m) { m.browser = VersionFromWords(0x00060000, 0x0A280000); }, 38, "TRUE"},
    {"no browser: not even 4.70.1155.0", [](FakeMachine& m) { m.browser = {}; }, 52, "FALSE"},
    {"no web server", Nothing, 58, "FALSE"},
    {"web server 5.1 at least 5.1", [](FakeMachine& m) { m.webServer = 51; }, 54, "TRUE"},
    {"web server 5.1 not 6.0", [](FakeMachine& m) { m.webServer = 51; }, 53, "FALSE"},
    {"web server 7.5 at least 7.0", [](FakeMachine& m) { m.webServer = 75; }, 73, "TRUE"},
    {"anonymous user", Nothing, 59, "IUSR_HOST"},
    {"user", Nothing, 60, "alice"},
    {"computer", Nothing, 61, "HOST"},
    {"domain", Nothing, 62, "HOSTDOM"},
    {"other family: no domain", [](FakeMachine& m) { m.version = Win9x(90); }, 62, ""},
    {"privilege: user", Nothing, 63, "USER"},
    {"privilege: admin", [](FakeMachine& m) { m.groups = {544, 545}; }, 63, "ADMIN"},
    {"privilege: power", [](FakeMachine& m) { m.groups = {547, 545}; }, 63, "POWER"},
    {"privilege: guest", [](FakeMachine& m) { m.groups = {546}; }, 63, "GUEST"},
    {"privilege: none", [](FakeMachine& m) { m.groups = {}; }, 63, "ERROR"},
    {"privilege on the other family", [](FakeMachine& m) { m.version = Win9x(0), m.groups = {}; }, 63, "ADMIN"},
    {"pixels per inch", Nothing, 64, "96"},
    {"WOW64", [](FakeMachine& m) { m.wow64 = true; }, 65, "TRUE"},
    {"tablet", Nothing, 66, "TRUE"},
    {"media center", Nothing, 67, "FALSE"},
    {"server", [](FakeMachine& m) { m.server = true; }, 68, "TRUE"},
    {"XP not 6.0", Nothing, 69, "FALSE"},
    {"Vista at least 6.0", [](FakeMachine& m) { m.version = Nt(6, 0); }, 69, "TRUE"},
    {"VMware", [](FakeMachine& m) { m.vmware = true; }, 70, "TRUE"},
    {"Virtual PC", [](FakeMachine& m) { m.vpc = true; }, 71, "TRUE"},
    {"browser registry 6.0 not 7.0.5730.11", Nothing, 72, "FALSE"},
    {"browser registry 7.0.5730.11", [](FakeMachine& m) { m.ieVersion = "7.0.5730.11"; }, 72, "TRUE"},
    {"browser registry 8", [](FakeMachine& m) { m.ieVersion = "8"; }, 72, "TRUE"},
    {"browser registry missing", [](FakeMachine& m) { m.ieVersion = ""; }, 72, "FALSE"},
    {"browser registry x.0: treated as 0", [](FakeMachine& m) { m.ieVersion = "x.9"; }, 72, "FALSE"},
    {"physical machine", Nothing, 74, "TRUE"},
    {"virtual machine", [](FakeMachine& m) { m.vpc = true; }, 74, "FALSE"},
    {"x86", Nothing, 75, "X86"},
    {"AMD64", [](FakeMachine& m) { m.architecture = 9; }, 75, "AMD64"},
    {"IA64", [](FakeMachine& m) { m.architecture = 6; }, 75, "IA64"},
    {"ARM", [](FakeMachine& m) { m.architecture = 12; }, 75, "UNKNOWN"},
    {"no GetNativeSystemInfo", [](FakeMachine& m) { m.architecture.reset(); }, 75, "X86"},
    {"Vista SP1 workstation: not 76", [](FakeMachine& m) { m.version = Nt(6, 0, "Service Pack 1"); }, 76, "FALSE"},
    {"2008: 76",
     [](FakeMachine& m) { m.version = Nt(6, 0, "Service Pack 1"), m.server = true; }, 76, "TRUE"},
    {"2008 R2 SP1: 76",
     [](FakeMachine& m) { m.version = Nt(6, 1, "Service Pack 1"), m.server = true; }, 76, "TRUE"},
    {"server without service pack: not 76", [](FakeMachine& m) { m.version = Nt(6, 0), m.server = true; }, 76, "FALSE"},
    {"elevated", [](FakeMachine& m) { m.elevated = true; }, 77, "TRUE"},
    {"not elevated", Nothing, 77, "FALSE"},
    {"code below the table", Nothing, -1, ""},
    {"code above the table", Nothing, 78, ""},
};

// Codes 17 and 18 test the family, and codes 19 to 26 test for at least a major.minor, comparing
// the major first. NT4's 4.0 fails the 4.10 test because minor 0 is below 10. Codes 27 to 29 test
// the service pack number.
TEST(SystemSetting, AnswersEachCodeFromTheMachinesFacts) {
  // Code 63 ranks the groups: 544 gives ADMIN, 547 gives POWER, 545 gives USER and 546 gives
  // GUEST. A higher group wins over 545, and no group at all gives ERROR. The other family always
  // answers ADMIN and has no domain (code 62).
  for (const SettingCase& c : kSettings) {
    // A new machine for every row keeps one row's setup from leaking into the next.
    FakeMachine m;
    c.setup(m);
    // Code 74 is TRUE only when neither VMware nor Virtual PC answers. Code 75 maps 0 to X86, 9 to
    // AMD64 and 6 to IA64, and any other value to UNKNOWN. Code 76 needs a server at 6.0 or above
    // with a service pack.
    EXPECT_EQ(SystemSetting(c.code, m.Facts()), c.expected) << c.what << " (code " << c.code << ")";
  }
}

TEST(SystemSetting, CodesNineteenAndTwentyThreeAgreeOnEverySystem) {
  // The last entry is positional: it is the other family with major 3 and minor 95.
  for (TWindowsVersion v : {Nt(3, 51), Nt(4, 0), Nt(10, 0), Win9x(0), Win9x(10), {false, 3, 95, 0, ""}}) {
    FakeMachine m;
    m.version = v;
    // Both codes must give the same answer even for versions that no other row covers.
    EXPECT_EQ(SystemSetting(19, m.Facts()), SystemSetting(23, m.Facts()));
  }
}

TEST(SystemSetting, TablesCoverTheirCodes) {
  EXPECT_EQ(FormatVersion(BrowserTableVersion(37)), "6.0.2800.1106");
  EXPECT_EQ(FormatVersion(BrowserTableVersion(46)), "4.72.3612.1707");
  EXPECT_EQ(FormatVersion(BrowserTableVersion(52)), "4.70.1155.0");
  // Each code from 38 to 52 must be strictly older than the code before it. So 37 holds the newest
  // version and 52 the oldest, 4.70.1155.0.
  for (int code = 38; code <= 52; ++code)  // newest first
    EXPECT_LT(CompareVersions(BrowserTableVersion(code), BrowserTableVersion(code - 1)), 0) << code;
  // Each web code maps to major*10+minor, and 73 sits apart from the 53 to 58 run. Code 59 is not
  // a web server code and gives -1.
  const std::pair<int, int> web[] = {{53, 60}, {54, 51}, {55, 50}, {56, 40}, {57, 30}, {58, 20}, {73, 70}, {59, -1}};
  for (auto [code, v] : web) EXPECT_EQ(WebServerTableVersion(code), v) << code;
}

// ---- Get Folder Location --------------------------------------------------------------------------

TEST(FolderRequest, MapsCodesToFolders) {
  // The second flag can leave the folder unchanged (code 0) or switch the csidl or the kind (codes
  // 2 and 20). Kinds resolved other than through a csidl carry -1, and codes outside the table,
  // such as 28 and -1, give None.
  const struct { int code; bool all; TFolderKind kind; int csidl; } cases[] = {
      {0, false, TFolderKind::Shell, 32},   {0, true, TFolderKind::Shell, 32},
      {2, false, TFolderKind::Shell, 5},    {2, true, TFolderKind::Shell, 46},
      {3, true, TFolderKind::Shell, 31},    {4, true, TFolderKind::Shell, 53},
      {5, false, TFolderKind::Shell, 39},   {6, true, TFolderKind::Shell, 55},
      {8, true, TFolderKind::Shell, 27},    {9, false, TFolderKind::BootFolder, -1},
      {10, true, TFolderKind::CdRom, -1},   {11, false, TFolderKind::Shell, 48},
      {11, true, TFolderKind::Shell, 47},   {12, true, TFolderKind::Shell, 22},
      {13, false, TFolderKind::Shell, 7},   {14, true, TFolderKind::Shell, 23},
      {15, true, TFolderKind::Shell, 35},   {16, true, TFolderKind::Shell, 59},
      {17, false, TFolderKind::Shell, 0},   {17, true, TFolderKind::Shell, 25},
      {18, true, TFolderKind::Shell, 20},   {19, false, TFolderKind::Shell, 40},
      {19, true, TFolderKind::Shell, 62},   {20, false, TFolderKind::ProgramFiles, 38},
      {20, true, TFolderKind::CommonFiles, 43}, {21, true, TFolderKind::Shell, 8},
      {22, false, TFolderKind::Shell, 9},   {23, true, TFolderKind::SystemFolder, -1},
      {24, false, TFolderKind::Shell, 21},  {25, true, TFolderKind::WindowsFolder, -1},
      {26, false, TFolderKind::QuickLaunch, -1}, {27, true, TFolderKind::WebRoot, -1},
      {28, false, TFolderKind::None, -1},   {-1, true, TFolderKind::None, -1},
  };
  for (const auto& c : cases) {
    TFolderRequest r = FolderRequest(c.code, c.all);
    EXPECT_EQ(r.kind, c.kind) << c.code << " " << c.all;
    EXPECT_EQ(r.csidl, c.csidl) << c.code << " " << c.all;
  }
}

TEST(FolderTexts, BackslashQuickLaunchWebRootAndDrives) {
  // Empty text stays empty rather than becoming a lone backslash.
  EXPECT_EQ(WithTrailingBackslash(""), "");  // never a lone backslash
  EXPECT_EQ(WithTrailingBackslash("C:\\Windows"), "C:\\Windows\\");
  // Text that already ends in a backslash gets no second one.
  EXPECT_EQ(WithTrailingBackslash("C:\\"), "C:\\");
  EXPECT_EQ(QuickLaunchFolder(""), "");
  // The fixed Quick Launch path is appended after exactly one backslash, and the result ends in a
  // backslash.
  EXPECT_EQ(QuickLaunchFolder("C:\\Users\\a\\AppData"), "C:\\Users\\a\\AppData\\Microsoft\\Internet Explorer\\Quick Launch\\");
  EXPECT_EQ(QuickLaunchFolder("C:\\AD\\"), "C:\\AD\\Microsoft\\Internet Explorer\\Quick Launch\\");
  // Only the text before the first comma is the folder; the rest of the value is dropped.
  EXPECT_EQ(WithTrailingBackslash(VirtualRootFolder("c:\\inetpub\\wwwroot,,201")), "c:\\inetpub\\wwwroot\\");
  // Nothing before the comma gives an empty folder.
  EXPECT_EQ(VirtualRootFolder(",,201"), "");
  EXPECT_EQ(VirtualRootFolder("d:\\web"), "d:\\web");
  // The predicate receives drive roots such as "E:\\" and the first one it accepts is returned, so
  // E wins over F.
  EXPECT_EQ(FirstCdRomDrive([](const std::string& r) { return r == "E:\\" || r == "F:\\"; }), "E:\\");
  // When no drive is accepted, the answer is "".
  EXPECT_EQ(FirstCdRomDrive([](const std::string&) { return false; }), "");
  // Only TRUE in any case, or exactly -1, counts. "1", text with a leading blank, "" and "FALSE"
  // do not.
  for (auto [raw, flag] : std::initializer_list<std::pair<const char*, bool>>{
           {"TRUE", true}, {"true", true}, {"-1", true}, {"1", false}, {"", false}, {" TRUE", false}, {"FALSE", false}})
    EXPECT_EQ(IsTrueOrMinusOne(raw), flag) << raw;
}

// ---- file search and deletion over a fake file system ------------------------------------------------

// Paths of files and folders ("\" separated, folders end without a backslash).
struct FakeFiles {
  // Both sets are ordered, so every listing comes out in lexicographic order.
  std::set<std::string> folders, files;

  // Understands only "*", "*.*", "*.ext" as a case-sensitive suffix, or an exact name.
  static bool Match(const std::string& name, const std::string& mask) {
    if (mask == "*" || mask == "*.*") return true;
    if (mask.rfind("*.", 0) == 0) {
      std::string ext = mask.substr(1);
      return name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    }
    return name == mask;
  }
  // The lambda captures this, so the FakeFiles must outlive it. The folder it is asked for must
  // end in a backslash; otherwise every remainder starts with one and nothing is listed.
  TEnumerate Enumerate() {
    return [this](const std::string& folder, const std::string& mask) {
      // "." and ".." come first, as in a real listing, so callers must skip them.
      std::vector<TDirEntry> out{{".", true}, {"..", true}};
      auto add = [&](const std::set<std::string>& set, bool isFolder) {
        for (const std::string& p : set) {
          if (p.size() <= folder.size() || p.compare(0, folder.size(), folder) != 0) continue;
          std::string rest = p.substr(folder.size());
          // Only direct children are listed, and the mask filters folders as well as files.
          if (rest.find('\\') == std::string::npos && Match(rest, mask)) out.push_back({rest, isFolder});
        }
      };
      // Folders are listed before files.
      add(folders, true);
      add(files, false);
      return out;
    };
  }
};

// Builds C:\A with a subfolder Sub holding x.txt, and with y.txt and z.log directly inside C:\A.
FakeFiles SampleTree() {
  FakeFiles fs;
  fs.folders = {"C:\\A", "C:\\A\\Sub"};
  fs.files = {"C:\\A\\Sub\\x.txt", "C:\\A\\y.txt", "C:\\A\\z.log"};
  return fs;
}

TEST(SearchFiles, ListsFolderContentsBeforeTheFolderAndFilesLast) {
  FakeFiles fs = SampleTree();
  // With recursion, a folder's matches come before the folder itself, and the files of the
  // searched folder come last. z.log never matches *.txt.
  const struct { bool recurse, folders; std::vector<std::string> expected; } cases[] = {
      {true, true, {"C:\\A\\Sub\\x.txt", "C:\\A\\Sub", "C:\\A\\y.txt"}},
      {true, false, {"C:\\A\\Sub\\x.txt", "C:\\A\\y.txt"}},
      {false, true, {"C:\\A\\Sub", "C:\\A\\y.txt"}},
      {false, false, {"C:\\A\\y.txt"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SearchFiles("C:\\A\\*.txt", c.recurse, c.folders, fs.Enumerate()), c.expected)
        << c.recurse << c.folders;
  // A folder that does not exist yields an empty result rather than an error.
  EXPECT_TRUE(SearchFiles("C:\\Missing\\*.txt", true, true, fs.Enumerate()).empty());
}

TEST(SearchFiles, ReportsProgressAndStopsWhenAsked) {
  FakeFiles fs = SampleTree();
  int folders = 0;
  std::vector<std::string> files;
  TSearchHooks hooks{.enterFolder = [&] { ++folders; },
                     .foundFile = [&](const std::string& p) { files.push_back(p); },
                     .stop = [&] { return files.size() == 1; }};
  std::vector<std::string> found = SearchFiles("C:\\A\\*.txt", true, true, fs.Enumerate(), hooks);
  // The stop ends the walk before Sub is added after its contents and before y.txt is reached.
  EXPECT_EQ(found, std::vector<std::string>{"C:\\A\\Sub\\x.txt"});  // stopped after the first file
  // C:\A and Sub were both entered before the stop took effect.
  EXPECT_EQ(folders, 2);
}

TEST(JoinDelimited, QuotesEntriesWithBlanksQuotesAndBars) {
  // Entries are joined with a bar. An entry holding a blank, tab, quote or bar is put in quotes
  // with its own quotes doubled, so say "hi" becomes "say ""hi""". An empty entry adds nothing.
  const struct { std::vector<std::string> in; const char* out; } cases[] = {
      {{}, ""},
      {{"C:\\a.txt"}, "C:\\a.txt"},
      {{"C:\\a.txt", "C:\\b.txt"}, "C:\\a.txt|C:\\b.txt"},
      {{"C:\\My Files\\a.txt", "C:\\b"}, "\"C:\\My Files\\a.txt\"|C:\\b"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"a|b"}, "\"a|b\""},
      {{"tab\there"}, "\"tab\there\""},
      {{""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinDelimited(c.in), c.out);
}

TEST(DeleteFilesRecursive, RemovesMatchesAndFoldersLeftEmpty) {
  FakeFiles fs;
  // OnlyTmp holds only .tmp files on two levels, Keep mixes .tmp with .doc, and Empty holds
  // nothing.
  fs.folders = {"C:\\A", "C:\\A\\OnlyTmp", "C:\\A\\OnlyTmp\\Deeper", "C:\\A\\Keep", "C:\\A\\Empty"};
  fs.files = {"C:\\A\\a.tmp", "C:\\A\\b.txt", "C:\\A\\OnlyTmp\\c.tmp", "C:\\A\\OnlyTmp\\Deeper\\d.tmp",
              "C:\\A\\Keep\\e.tmp", "C:\\A\\Keep\\f.doc"};
  // Deleting a file erases it. Removing a folder succeeds only when the folder exists and holds
  // nothing, as on a real disk.
  TDeleteActions actions{
      .deleteFile = [&](const std::string& p) { fs.files.erase(p); },
      .removeFolder =
          [&](const std::string& p) {
            if (!fs.folders.count(p)) return;
            for (const auto* set : {&fs.files, &fs.folders})
              for (const std::string& q : *set)
                if (q.size() > p.size() && q.compare(0, p.size() + 1, p + "\\") == 0) return;  // not empty
            fs.folders.erase(p);
          },
  };
  DeleteFilesRecursive("C:\\A\\*.tmp", fs.Enumerate(), actions);
  // Every .tmp file at any depth is gone, and all other files stay.
  EXPECT_EQ(fs.files, (std::set<std::string>{"C:\\A\\b.txt", "C:\\A\\Keep\\f.doc"}));
  // OnlyTmp could only go after Deeper was removed first, so folders are offered deepest first.
  // Empty goes too, while C:\A and Keep stay because they still hold files.
  EXPECT_EQ(fs.folders, (std::set<std::string>{"C:\\A", "C:\\A\\Keep"}));
}

TEST(DeleteFilesRecursive, RefusesPatternsThatSweepARootOrTheCurrentFolder) {
  // The patterns are empty, the root of the current drive, a drive root, the current folder of a
  // drive, and bare masks on the current folder.
  for (const char* pattern : {"", "\\*.*", "C:\\*.*", "C:\\*", "C:*.*", "*.*", "*"}) {
    FakeFiles fs = SampleTree();
    // Gives the root "\\" a child, so refusing "\\*.*" is tested against a folder that has
    // something to delete.
    fs.folders.insert("\\x");
    bool touched = false;
    DeleteFilesRecursive(pattern, fs.Enumerate(),
                         {.deleteFile = [&](const std::string&) { touched = true; },
                          .removeFolder = [&](const std::string&) { touched = true; }});
    EXPECT_FALSE(touched) << pattern;
  }
}

TEST(LibraryKind, ByExtensionInAnyCase) {
  // Only the final extension counts, in any case: tlb is a type library, exe a program and
  // everything else a library. A .tlb folder name changes nothing.
  const std::pair<const char*, TLibraryKind> cases[] = {
      {"C:\\x\\a.tlb", TLibraryKind::TypeLibrary}, {"a.TLB", TLibraryKind::TypeLibrary},
      {"C:\\x\\srv.Exe", TLibraryKind::Program},   {"C:\\x\\srv.dll", TLibraryKind::Library},
      {"C:\\x.tlb\\srv", TLibraryKind::Library},   {"C:\\x\\ocx.ocx", TLibraryKind::Library},
  };
  for (auto [path, kind] : cases) EXPECT_EQ(LibraryKindOf(path), kind) << path;
}

}  // namespace
