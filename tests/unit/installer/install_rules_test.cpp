// The rules of an installer run that need no operating system: outcome and exit
// code, error text, progress arithmetic, message decisions, the command line, the
// hand-off file and the derived folders.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "installer/InstallRules.h"

using namespace tarn;

namespace {
// The int64 bounds at which progress parsing and progress arithmetic saturate.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
}  // namespace

// ---- outcome, result codes and exit code ---------------------------------------------------------

TEST(InstallOutcome, CancelThenErrorThenReboot) {
  struct Case {
    bool cancelled, error, reboot;
    TInstallOutcome want;
    const char* word;
  } cases[] = {
      {true, true, true, TInstallOutcome::Cancel, "CANCEL"},
      {true, false, false, TInstallOutcome::Cancel, "CANCEL"},
      {false, true, true, TInstallOutcome::Error, "ERROR"},
      {false, false, true, TInstallOutcome::Reboot, "REBOOT"},
      {false, false, false, TInstallOutcome::Complete, "COMPLETE"},
  };
  for (const Case& c : cases) {
    // The first case sets all three flags and yields Cancel. So cancel outranks error, and error
    // outranks reboot.
    TInstallOutcome o = InstallOutcome(c.cancelled, c.error, c.reboot);
    EXPECT_EQ(o, c.want) << c.word;
    EXPECT_STREQ(OutcomeWord(o), c.word);
  }
  // The enum's numeric values are checked: Error is -1 and Reboot is 2.
  EXPECT_EQ(static_cast<int>(TInstallOutcome::Error), -1);
  EXPECT_EQ(static_cast<int>(TInstallOutcome::Reboot), 2);
}

TEST(InstallOutcome, ResultCodes) {
  struct Case {
    unsigned code;
    bool reboot, error;
  } cases[] = {
      {0, false, false}, {3010, true, false}, {1641, true, false}, {1603, false, true},
      {1602, false, true}, {1618, false, true}, {1, false, true},
  };
  // Only 0 is neither a reboot nor an error. 3010 and 1641 need a reboot without being errors, and
  // each other code listed is an error.
  for (const Case& c : cases) {
    EXPECT_EQ(ResultNeedsReboot(c.code), c.reboot) << c.code;
    EXPECT_EQ(ResultIsError(c.code), c.error) << c.code;
  }
}

TEST(InstallOutcome, DeploymentExitCode) {
  using O = TInstallOutcome;
  struct Case {
    int script;
    bool ran;
    O outcome;
    unsigned installerCode;
    bool suppressed;
    int want;
  } cases[] = {
      {0, false, O::Error, 1603, false, 0},      // no install ran: the script's code
      {7, false, O::Complete, 0, false, 7},
      {5, true, O::Error, 1603, false, 5},       // the script's code wins
      {0, true, O::Error, 1619, false, 1619},
      {0, true, O::Error, 0, false, 1603},
      {0, true, O::Cancel, 0, false, 1602},
      {0, true, O::Reboot, 3010, true, 3010},
      {0, true, O::Reboot, 3010, false, 0},     // the restart went ahead
      {0, true, O::Complete, 0, true, 0},
  };
  for (const Case& c : cases) {
    // TLastInstall holds whether an install ran, its outcome and the installer's code.
    TLastInstall last{c.ran, c.outcome, c.installerCode};
    // Traced by the cases: a non-zero script code wins, and it is also returned when no install
    // ran. An error returns the installer code, or 1603 when that is 0. A cancel returns 1602. A
    // reboot returns the installer code only when the restart was suppressed, otherwise 0.
    // Complete returns 0.
    EXPECT_EQ(DeploymentExitCode(c.script, last, c.suppressed), c.want)
        << c.script << " " << OutcomeWord(c.outcome) << " " << c.installerCode;
  }
}

// ---- error text ------------------------------------------------------------------------------------

TEST(ErrorText, SystemTextLosesTrailingBreaksAndFullStops) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"Installation failure.\r\n", "Installation failure"},
      {"Fatal error. \r\n.\t\r\n", "Fatal error"},
      {"Stop. Now", "Stop. Now"},
      {"...\r\n", ""},
      {"", ""},
  };
  // Trailing CR, LF, blanks, tabs and full stops are removed in any mix. Inner full stops stay,
  // and text made only of these characters becomes "".
  for (const Case& c : cases) EXPECT_EQ(TrimSystemErrorText(c.text), c.want) << c.text;
}

TEST(ErrorText, FinalTextFallsBackAndDropsALoneFinalFullStop) {
  struct Case {
    const char* error;
    const char* last;
    const char* general;
    const char* want;
  } cases[] = {
      {"Disk full.", "ignored", "General setup failure", "Disk full"},
      {"Error 1. Stop.", "", "General setup failure", "Error 1. Stop."},
      {"No stop", "", "", "No stop"},
      {"", "The last message.", "General setup failure", "The last message"},
      {"", "", "General setup failure", "General setup failure"},
      {"", "", "General setup failure.", "General setup failure"},
      {".", "", "", ""},
  };
  // The error text is used first, then the last message, then the general text. A final full stop
  // is dropped only when it is the text's only one: "Disk full." loses it, while "Error 1. Stop."
  // keeps both.
  for (const Case& c : cases) EXPECT_EQ(FinalErrorText(c.error, c.last, c.general), c.want) << c.error;
}

// ---- progress --------------------------------------------------------------------------------------

TEST(Progress, FieldsAreReadByPosition) {
  struct Case {
    const char* text;
    int count;
    int64_t f[4];
  } cases[] = {
      {"1: 0 2: 598413 3: 0 4: 0 ", 4, {0, 598413, 0, 0}},
      {"1: 2 2: 24576 3: 0 ", 3, {2, 24576, 0, 0}},
      {"1: 2 2: -5 ", 2, {2, -5, 0, 0}},
      {"2: 7 1: 3", 2, {7, 3, 0, 0}},              // the order counts, not the digit
      {"1: 4", 1, {4, 0, 0, 0}},                   // the end of the text ends the number
      {"1: 3\t2: 8 ", 2, {3, 8, 0, 0}},            // any one character separates
      {"1: 1 2: 3 3: 4 4: 5 1: 9 ", 4, {1, 3, 4, 5}},
      {"1: 2 x: 3 ", 1, {2, 0, 0, 0}},             // stops at a field that does not fit
      {"1: 2  2: 3 ", 1, {2, 0, 0, 0}},            // two blanks: the second starts no field
      {"5: 1 ", 0, {0, 0, 0, 0}},
      {"1:2 ", 0, {0, 0, 0, 0}},
      {"", 0, {0, 0, 0, 0}},
      {"1: 99999999999999999999 2: -99999999999999999999 ", 2, {kMax, kMin, 0, 0}},
      {"1: 9223372036854775807 2: -9223372036854775808 ", 2, {kMax, kMin, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each field is a digit 1 to 4, a colon, one blank and a signed number, stored by position
    // rather than by digit. The number ends at the text's end or at any single character, and the
    // next field must start right after it. A fifth field is ignored, parsing stops at the first
    // field that does not fit, and out-of-range numbers clamp to kMax or kMin.
    TProgressFields f = ParseProgressFields(c.text);
    EXPECT_EQ(f.count, c.count) << c.text;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.field[i], c.f[i]) << c.text << " field " << i;
  }
}

TEST(Progress, RecordsOfAnInstallUnderWine) {
  TInstallProgress p;
  // Kind 0 resets the progress: the total comes from field 2 and the position is 0. The direction
  // is +1 because field 3 is not 1.
  p.ApplyProgressMessage("1: 0 2: 598413 3: 0 4: 0 ");
  EXPECT_EQ(p.total, 598413);
  EXPECT_EQ(p.position, 0);
  EXPECT_EQ(p.direction, 1);
  // Kind 2 moves the position by the direction times field 2: 10 × 24576 = 245760.
  for (int i = 0; i < 10; ++i) p.ApplyProgressMessage("1: 2 2: 24576 3: 0 ");
  EXPECT_EQ(p.position, 245760);
  // Action info with per-record ticks, then the action's data records.
  p.ApplyProgressMessage("1: 1 2: 2048 3: 1 ");
  // Kind 1 with field 3 = 1 stores field 2 as the step. Each ApplyActionData then adds it: 2 ×
  // 2048 = 4096.
  EXPECT_EQ(p.step, 2048);
  p.ApplyActionData();
  p.ApplyActionData();
  EXPECT_EQ(p.position, 245760 + 4096);
  // Field 3 = 0 clears the step, so the next action data leaves the position alone.
  p.ApplyProgressMessage("1: 1 2: 0 3: 0 ");
  EXPECT_EQ(p.step, 0);
  p.ApplyActionData();
  EXPECT_EQ(p.position, 245760 + 4096);
  // Past the total: kept as it is (the bar clamps when drawn).
  for (int i = 0; i < 20; ++i) p.ApplyProgressMessage("1: 2 2: 24576 3: 0 ");
  EXPECT_GT(p.position, p.total);
  EXPECT_EQ(p.total, 598413);
}

TEST(Progress, ResetAndDirections) {
  TInstallProgress p;
  p.minimum = 3, p.total = -50, p.position = 9, p.step = 4;
  // The old total of -50 becomes 50. Minimum, position and step are zeroed, and the direction is
  // -1 because field 3 is 1.
  p.ApplyProgressMessage("1: 0 2: 0 3: 1 4: 0 ");  // no new total: the old one, made positive
  EXPECT_EQ(p.minimum, 0);
  EXPECT_EQ(p.total, 50);
  EXPECT_EQ(p.position, 0);
  EXPECT_EQ(p.step, 0);
  EXPECT_EQ(p.direction, -1);
  // Direction -1: 0 - 10 = -10.
  p.ApplyProgressMessage("1: 2 2: 10 ");
  EXPECT_EQ(p.position, -10);
  p.ApplyProgressMessage("1: 0 2: -80 3: 2 ");  // f3 other than 1 counts up
  // The total takes the magnitude of -80.
  EXPECT_EQ(p.total, 80);
  EXPECT_EQ(p.direction, 1);
  // Kind 3 adds the magnitude of field 2 to the total: 80 + 20 = 100.
  p.ApplyProgressMessage("1: 3 2: -20 ");
  EXPECT_EQ(p.total, 100);
  p.ApplyProgressMessage("1: 1 2: 64 3: 1 ");
  p.ApplyProgressMessage("1: 1 2: 5 3: 7 ");  // neither 0 nor 1: the step stays
  EXPECT_EQ(p.step, 64);
  // No fields, or an unknown first field: nothing changes.
  for (const char* text : {"", "garbage", "1: 9 2: 5 ", "0: 1 "}) {
    // Kept whole, so every field can be compared after a message that should change nothing.
    TInstallProgress before = p;
    p.ApplyProgressMessage(text);
    EXPECT_EQ(p.total, before.total) << text;
    EXPECT_EQ(p.position, before.position) << text;
    EXPECT_EQ(p.step, before.step) << text;
    EXPECT_EQ(p.direction, before.direction) << text;
  }
}

TEST(Progress, ArithmeticSaturates) {
  TInstallProgress p;
  // -2^63 has no positive int64, so its magnitude saturates at kMax.
  p.ApplyProgressMessage("1: 0 2: -9223372036854775808 3: 0 ");
  EXPECT_EQ(p.total, kMax);
  p.ApplyProgressMessage("1: 3 2: 5 ");
  EXPECT_EQ(p.total, kMax);
  p.ApplyProgressMessage("1: 3 2: -9223372036854775808 ");
  EXPECT_EQ(p.total, kMax);
  // kMax + kMax saturates at kMax.
  p.ApplyProgressMessage("1: 2 2: 9223372036854775807 ");
  p.ApplyProgressMessage("1: 2 2: 9223372036854775807 ");
  EXPECT_EQ(p.position, kMax);
  // A step of kMax added to a position already at kMax stays at kMax.
  p.ApplyProgressMessage("1: 1 2: 9223372036854775807 3: 1 ");
  p.ApplyActionData();
  EXPECT_EQ(p.position, kMax);
  // Counting down from the bottom, and the negated smallest value.
  p.ApplyProgressMessage("1: 0 2: 1 3: 1 ");
  p.ApplyProgressMessage("1: 2 2: 9223372036854775807 ");
  p.ApplyProgressMessage("1: 2 2: 9223372036854775807 ");
  EXPECT_EQ(p.position, kMin);
  p.ApplyProgressMessage("1: 2 2: -9223372036854775808 ");  // -(-2^63) saturates to the maximum
  // kMin plus the saturated kMax gives -1.
  EXPECT_EQ(p.position, -1);
  // Action data adds the step as stored, without the direction: -1 + (-2^63) saturates at kMin,
  // and the second call stays there.
  p.ApplyProgressMessage("1: 1 2: -9223372036854775808 3: 1 ");
  p.ApplyActionData();
  p.ApplyActionData();
  EXPECT_EQ(p.position, kMin);
}

TEST(Progress, ActionStartAndBusyTexts) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"Action 16:03:12: InstallFiles. Copying new files", "Copying new files"},
      {"No full stop here", "No full stop here"},
      {"Ends with a full stop.", ""},
      {"x.y", ""},
      {"a.  b", " b"},
      {"", ""},
  };
  // Returns the text after the first full stop and the one character following it, or the whole
  // text when there is no full stop: "x.y" gives "" and "a.  b" gives " b".
  for (const Case& c : cases) EXPECT_EQ(ActionStartText(c.text), c.want) << c.text;
  // The number of dots equals the argument.
  EXPECT_EQ(BusyInstallerText(1), "Windows Installer.");
  EXPECT_EQ(BusyInstallerText(3), "Windows Installer...");
  EXPECT_EQ(NextBusyCount(1), 2);
  EXPECT_EQ(NextBusyCount(2), 3);
  // The count cycles 1, 2, 3, and 0 restarts at 1.
  EXPECT_EQ(NextBusyCount(3), 1);
  EXPECT_EQ(NextBusyCount(0), 1);
}

// ---- installer messages ----------------------------------------------------------------------------

TEST(Messages, DecisionPerKind) {
  struct Case {
    unsigned kind;
    bool box;
    int title;
    unsigned icon;
    int answer;
    bool remembers, actionStart, actionData, progress;
  } cases[] = {
      {kMsgFatalExit, true, 43, 0x10, 0, true, false, false, false},
      {kMsgError, true, 44, 0x10, 1, true, false, false, false},
      {kMsgWarning, true, 45, 0x30, 1, false, false, false, false},
      {kMsgUser, true, 0, 0x20, 1, false, false, false, false},
      {kMsgInfo, false, 0, 0, 1, false, false, false, false},
      {kMsgFilesInUse, false, 0, 0, 0, false, false, false, false},
      {kMsgResolveSource, false, 0, 0, 0, false, false, false, false},
      {kMsgOutOfDiskSpace, true, 48, 0x10, 1, false, false, false, false},
      {kMsgActionStart, false, 0, 0, 1, false, true, false, false},
      {kMsgActionData, false, 0, 0, 1, false, false, true, false},
      {kMsgProgress, false, 0, 0, 1, false, false, false, true},
      {kMsgCommonData, false, 0, 0, 1, false, false, false, false},
      {kMsgInitialize, false, 0, 0, 1, false, false, false, false},
      {kMsgTerminate, false, 0, 0, 1, false, false, false, false},
      {kMsgShowDialog, false, 0, 0, 1, false, false, false, false},
      {0x0F, false, 0, 0, 0, false, false, false, false},
      {0xFF, false, 0, 0, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Only fatal exit and error remember the text. Only box kinds carry a title and an icon, and
    // the user kind's title is 0. The silent answer is 0 for fatal exit, files in use, resolve
    // source and the unlisted kinds, and 1 for every other kind listed.
    TMessageDecision d = DecideMessage(c.kind);
    EXPECT_EQ(d.showBox, c.box) << c.kind;
    EXPECT_EQ(d.titleText, c.title) << c.kind;
    EXPECT_EQ(d.icon, c.icon) << c.kind;
    EXPECT_EQ(d.silentAnswer, c.answer) << c.kind;
    EXPECT_EQ(d.remembersText, c.remembers) << c.kind;
    EXPECT_EQ(d.actionStart, c.actionStart) << c.kind;
    EXPECT_EQ(d.actionData, c.actionData) << c.kind;
    EXPECT_EQ(d.progress, c.progress) << c.kind;
  }
}

TEST(Messages, BoxStyleTextAndAnswer) {
  // The high bits shown (0x01000000, 0x02000000) are dropped, the 0xF0 bits are replaced by the
  // given icon, and the rest is kept: 0x31 becomes 0x01 | 0x10 = 0x11, and 0x124 becomes 0x104 |
  // 0x30 = 0x134.
  EXPECT_EQ(MessageBoxStyle(0x01000031u, 0x10), 0x11u);   // error, OK/Cancel with a warning icon
  EXPECT_EQ(MessageBoxStyle(0x02000124u, 0x30), 0x134u);  // keeps the default-button bits
  EXPECT_EQ(MessageBoxStyle(0x00000000u, 0x20), 0x20u);
  EXPECT_EQ(MessageBoxText("", "Disk full"), "Disk full");
  // A title and a text are joined by two CR characters; an empty title leaves the text alone.
  EXPECT_EQ(MessageBoxText("Error", "Disk full"), "Error\r\rDisk full");
  EXPECT_EQ(HandlerAnswer(1, true), 1);
  EXPECT_EQ(HandlerAnswer(0, true), 0);
  // Without the handler flag, an answer of 1 becomes 2.
  EXPECT_EQ(HandlerAnswer(1, false), 2);
}

// ---- folders ---------------------------------------------------------------------------------------

TEST(Folders, MediaPathOfTheDataFolder) {
  struct Case {
    const char* data;
    const char* want;
  } cases[] = {
      {R"(C:\Setup\data\)", R"(\Setup\)"},
      {R"(C:\Setup\data)", R"(\Setup\)"},
      {R"(C:/Setup/data/)", R"(\Setup\)"},
      {R"(C:\a\b\data\)", R"(\a\b\)"},
      {R"(C:\data\)", R"(\)"},
      {R"(C:\)", R"(\)"},
      {R"(\\server\share\Setup\data\)", R"(\Setup\)"},
      {R"(\\server\share\data\)", R"(\)"},
      {R"(\\server\share\)", R"(\)"},
      {"", ""},
  };
  // Removes the drive or the \\server\share prefix and the last folder. Slashes become
  // backslashes, and the result ends in one. A bare root or share gives "\", and empty input gives
  // "".
  for (const Case& c : cases) EXPECT_EQ(MediaPathOf(c.data), c.want) << c.data;
}

TEST(Folders, FolderOfUninstallString) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {R"("C:\Cache\{G}\setup.exe" /remove)", R"(C:\Cache\{G}\)"},
      {R"(C:\x\setup.exe /x)", R"(C:\x\)"},
      {R"("C:\a b\s.exe" /log "C:\other\l.txt")", R"(C:\a b\)"},
      {R"("C:\x\setup.exe)", R"(C:\x\)"},
      {R"("setup.exe" /x)", ""},
      {"setup.exe", ""},
      {R"("")", ""},
      {"", ""},
  };
  // Takes the first token, quoted or up to the first blank, and returns its folder with a trailing
  // backslash. An unclosed quote takes the rest of the text. A bare file name or empty quotes give
  // "".
  for (const Case& c : cases) EXPECT_EQ(FolderOfUninstallString(c.text), c.want) << c.text;
}

// ---- the command line ------------------------------------------------------------------------------

namespace {

// A first install with every path set; each case changes only the fields it names.
TCommandLineInputs BaseInputs() {
  TCommandLineInputs in;
  in.installLocation = R"(C:\Program Files\Acme)";
  in.dataFolder = R"(C:\SETUP~1\data\)";
  in.installerFolder = R"(C:\SETUP~1\)";
  in.sourceFolder = R"(D:\PATCH\)";
  in.mediaPath = R"(\SETUP~1\)";
  return in;
}

// The blocks most command lines end with. Every property, the last included, is followed by one
// blank.
const std::string kArp =
    R"(ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION="C:\Program Files\Acme" )";
const std::string kSources =
    R"(SRCDIR=C:\SETUP~1\data\ SOURCELIST=C:\SETUP~1\data\;C:\SETUP~1\ MEDIAPACKAGEPATH=\SETUP~1\ REBOOT=R )";

}  // namespace

TEST(CommandLine, FullLines) {
  using A = TInstallAction;
  struct Case {
    const char* name;
    std::function<void(TCommandLineInputs&)> set;
    std::string want;
  } cases[] = {
      {"first install", [](TCommandLineInputs&) {},
       R"(ADDLOCAL=ALL ALLUSERS="" )" + kArp + kSources},
      {"reinstall", [](TCommandLineInputs& in) { in.installed = true; },
       R"(REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS="" )" + kArp + kSources},
      {"advertised product installed",
       [](TCommandLineInputs& in) { in.installed = true, in.advertiseMarker = true; },
       R"(ADDLOCAL=ALL ADVERTISE="" ALLUSERS="" )" + kArp + kSources},
      {"advertise again over an advertised product",
       [](TCommandLineInputs& in) { in.installed = true, in.advertiseMarker = true, in.advertise = true; },
       R"(REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS="" )" + kArp + kSources},
      {"advertise", [](TCommandLineInputs& in) { in.advertise = true; },
       R"(ADVERTISE=ALL ALLUSERS="" )" + kArp + kSources},
      {"all users", [](TCommandLineInputs& in) { in.allUsers = true; },
       "ADDLOCAL=ALL ALLUSERS=1 " + kArp + kSources},
      {"rollback and restart manager off",
       [](TCommandLineInputs& in) { in.disableRollback = true, in.disableRestartManager = true; },
       R"(ADDLOCAL=ALL ALLUSERS="" DISABLEROLLBACK=1 MSIRESTARTMANAGERCONTROL=Disable )" + kArp + kSources},
      {"remove on NT", [](TCommandLineInputs& in) { in.action = A::Remove, in.allUsers = true; },
       "REMOVE=ALL ALLUSERS=1 ALLUSERS=1 REMOVE=ALL " + kSources},
      {"remove on 9x", [](TCommandLineInputs& in) { in.action = A::Remove, in.windowsNT = false; },
       R"(REMOVE=ALL ALLUSERS="" )"},
      {"patch", [](TCommandLineInputs& in) { in.action = A::Patch; },
       R"(ADDLOCAL=ALL ALLUSERS="" SRCDIR=D:\PATCH\ SRCDIREX=D:\PATCH\ )"},
      {"patch, quoted", [](TCommandLineInputs& in) { in.action = A::Patch, in.quoteDataFolders = true; },
       R"(ADDLOCAL=ALL ALLUSERS="" SRCDIR="D:\PATCH\" SRCDIREX="D:\PATCH\" )"},
      {"data folders quoted", [](TCommandLineInputs& in) { in.quoteDataFolders = true; },
       R"(ADDLOCAL=ALL ALLUSERS="" )" + kArp +
           R"(SRCDIR="C:\SETUP~1\data\" SOURCELIST="C:\SETUP~1\data\;C:\SETUP~1\" MEDIAPACKAGEPATH="\SETUP~1\" REBOOT=R )"},
      {"installer folder quoted", [](TCommandLineInputs& in) { in.quoteInstallerFolder = true; },
       R"(ADDLOCAL=ALL ALLUSERS="" )" + kArp +
           R"(SRCDIR=C:\SETUP~1\data\ SOURCELIST="C:\SETUP~1\data\;C:\SETUP~1\" MEDIAPACKAGEPATH=\SETUP~1\ REBOOT=R )"},
  };
  // The action part comes first, then ALLUSERS as "" or 1, then options, the kArp block, and last
  // the kSources block. Reinstall replaces ADDLOCAL unless only the advertise marker is set.
  // Remove on NT repeats ALLUSERS and REMOVE and has no kArp. Remove on 9x stops after ALLUSERS. A
  // patch uses the source folder for SRCDIR and SRCDIREX. quoteDataFolders quotes the three data
  // items, while quoteInstallerFolder quotes only SOURCELIST.
  for (const Case& c : cases) {
    TCommandLineInputs in = BaseInputs();
    c.set(in);
    EXPECT_EQ(BuildInstallCommandLine(in), c.want) << c.name;
  }
}

TEST(CommandLine, SourceListAndQuoting) {
  TCommandLineInputs in = BaseInputs();
  // The data folder, then the installer folder, joined by a semicolon.
  EXPECT_EQ(SourceListOf(in), R"(C:\SETUP~1\data\;C:\SETUP~1\)");
  EXPECT_EQ(QuotedIf(true, "a b"), "\"a b\"");
  EXPECT_EQ(QuotedIf(false, "a b"), "a b");
}

TEST(CommandLine, RemovalPropertiesOn9x) {
  using P = std::vector<std::pair<std::string, std::string>>;
  TCommandLineInputs in = BaseInputs();
  in.action = TInstallAction::Remove;
  in.windowsNT = false;
  // On 9x the removal properties come as name/value pairs, in the same order as on the NT command
  // line.
  EXPECT_EQ(Removal9xProperties(in), (P{{"ALLUSERS", ""},
                                        {"REMOVE", "ALL"},
                                        {"SRCDIR", R"(C:\SETUP~1\data\)"},
                                        {"SOURCELIST", R"(C:\SETUP~1\data\;C:\SETUP~1\)"},
                                        {"MEDIAPACKAGEPATH", R"(\SETUP~1\)"},
                                        {"REBOOT", "R"}}));
  in.allUsers = true;
  in.quoteDataFolders = true;
  // quoteDataFolders quotes SRCDIR and MEDIAPACKAGEPATH here but leaves SOURCELIST bare, unlike
  // the NT command line.
  EXPECT_EQ(Removal9xProperties(in), (P{{"ALLUSERS", "1"},
                                        {"REMOVE", "ALL"},
                                        {"SRCDIR", R"("C:\SETUP~1\data\")"},
                                        {"SOURCELIST", R"(C:\SETUP~1\data\;C:\SETUP~1\)"},
                                        {"MEDIAPACKAGEPATH", R"("\SETUP~1\")"},
                                        {"REBOOT", "R"}}));
}

// ---- the hand-off file -----------------------------------------------------------------------------

namespace {
// Shows in the expected text which values went through the expander.
std::string Bracketed(std::string_view v) { return "[" + std::string(v) + "]"; }
}  // namespace

TEST(HandOff, InstallRecords) {
  THandOffInputs in;
  in.dataFolder = R"(C:\Setup\data\)";
  in.mediaPath = R"(\Setup\)";
  in.propertyPairs = {"INSTALLDIR", "<app>", "COMPANY", "Acme", "ODD"};  // the odd last item is ignored
  in.variables = {"MYVAR", "x", "ALLUSERS", "1", "msilogging", "v", "Other", "y"};
  // Each record is a name, a value and "$ex", each followed by CRLF. SourceDir and
  // MEDIAPACKAGEPATH come first, from the data folder and media path, without expansion. Property
  // and variable values are expanded but names are not. The ALLUSERS and msilogging variables are
  // left out.
  EXPECT_EQ(HandOffFileText(in, Bracketed),
            "SourceDir\r\nC:\\Setup\\data\\\r\n$ex\r\n"
            "MEDIAPACKAGEPATH\r\n\\Setup\\\r\n$ex\r\n"
            "INSTALLDIR\r\n[<app>]\r\n$ex\r\n"
            "COMPANY\r\n[Acme]\r\n$ex\r\n"
            "MYVAR\r\n[x]\r\n$ex\r\n"
            "Other\r\n[y]\r\n$ex\r\n");
}

TEST(HandOff, PatchRecordsAndLineBreaks) {
  THandOffInputs in;
  in.patch = true;
  in.dataFolder = "unused";
  in.sourceFolder = R"(D:\PATCH\)";
  in.propertyPairs = {"TEXT", "a\r\nb\rc\nd$NEWLINE$e", "TWO\nLINES", "v"};
  // In a patch, SourceDir and SRCDIREX come from the source folder, and the data folder is not
  // written. Every CR, LF or CRLF in names and values becomes the marker, and an existing marker
  // is kept. A null expander leaves values as given.
  EXPECT_EQ(HandOffFileText(in, nullptr),
            "SourceDir\r\nD:\\PATCH\\\r\n$ex\r\n"
            "SRCDIREX\r\nD:\\PATCH\\\r\n$ex\r\n"
            "TEXT\r\na$NEWLINE$b$NEWLINE$c$NEWLINE$d$NEWLINE$e\r\n$ex\r\n"
            "TWO$NEWLINE$LINES\r\nv\r\n$ex\r\n");
}
