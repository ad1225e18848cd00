// The rules of a Windows Installer run that need no operating system: the command
// line handed to the installer, the decisions on each installer message, the
// progress arithmetic, the error text and outcome of an install, the hand-off file
// and the derived folders. The install thread (installer/win32/MsiThread) calls
// these and only moves values in and out of msi.dll.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// ---- Outcome of an install -------------------------------------------------------

enum class TInstallOutcome : int { Error = -1, Cancel = 0, Complete = 1, Reboot = 2 };

// The cancel test comes first, then the error flag, then the reboot flag.
TInstallOutcome InstallOutcome(bool cancelled, bool error, bool reboot);
// "ERROR", "CANCEL", "COMPLETE", "REBOOT".
const char* OutcomeWord(TInstallOutcome outcome);

// Installer result codes.
constexpr unsigned kInstallSuccess = 0;
constexpr unsigned kInstallUserExit = 1602;
constexpr unsigned kInstallFailure = 1603;
constexpr unsigned kInstallAlreadyRunning = 1618;
constexpr unsigned kInstallRebootInitiated = 1641;
constexpr unsigned kInstallRebootRequired = 3010;

// Result of the installer call: 3010 and 1641 ask for a reboot, any other non-zero
// code is an error.
bool ResultNeedsReboot(unsigned code);
bool ResultIsError(unsigned code);

// The system's message text for an error code, cut: trailing characters below "!"
// (line breaks, blanks) and trailing full stops removed.
std::string TrimSystemErrorText(std::string_view text);
// The error text once the install has ended with the error flag set: `errorText`,
// else the last installer message text, else `generalFailure` ("General setup
// failure"); then, when the first "." of the text is its last character, that
// full stop is removed.
std::string FinalErrorText(std::string errorText, const std::string& lastMessage,
                           const std::string& generalFailure);

// The process exit code of a silent deployment: unless the script chose one (a
// non-zero `scriptExitCode` wins), a run whose last Apply Changes or Apply Patch
// ended in ERROR exits with the installer's result code (1603 when it had none),
// one that ended in CANCEL with 1602, and one whose restart was suppressed by
// /norestart after a REBOOT outcome with 3010. `last.ran` is false when no
// install ran (the script's code is then the exit code).
struct TLastInstall {
  bool ran = false;
  TInstallOutcome outcome = TInstallOutcome::Complete;
  unsigned installerCode = 0;  // the code msi.dll returned (0 when none)
};
int DeploymentExitCode(int scriptExitCode, const TLastInstall& last, bool restartSuppressed);

// ---- Progress arithmetic -----------------------------------------------------------

// The installer's progress counters: they live for the whole process and keep
// their values from one install to the next until a reset message arrives.
struct TInstallProgress {
  int64_t minimum = 0, total = 0, position = 0;
  int64_t step = 0;
  int direction = +1;

  // A progress message ("1: 0 2: 598413 3: 0 4: 0 "): fields read by position, up to
  // four, each a digit 1 to 4, ": ", a decimal 64-bit number and one separator;
  // reading stops at the first field that does not look like that.
  void ApplyProgressMessage(std::string_view text);
  // An action-data message: position += step.
  void ApplyActionData();
  // The arithmetic saturates at the ends of int64_t (the values come from the
  // installer and are not trusted).
};

// Up to four fields of a progress message; `count` of them were read.
struct TProgressFields {
  int64_t field[4] = {0, 0, 0, 0};
  int count = 0;
};
TProgressFields ParseProgressFields(std::string_view text);

// The progress text of an action-start message: everything up to the first "." and
// the character after it removed ("Action 12:34:56: InstallFiles. Copying new
// files" -> "Copying new files"); the whole text when it has no ".".
std::string ActionStartText(std::string_view text);

// The text shown while another installation is in progress: "Windows Installer"
// followed by `count` full stops (count 1..3).
std::string BusyInstallerText(int count);
// The next dot count: 1, 2, 3, 1, ...
int NextBusyCount(int count);

// ---- Installer messages ------------------------------------------------------------

// Message kinds (the top byte of the message type).
enum : unsigned {
  kMsgFatalExit = 0x00, kMsgError = 0x01, kMsgWarning = 0x02, kMsgUser = 0x03, kMsgInfo = 0x04,
  kMsgFilesInUse = 0x05, kMsgResolveSource = 0x06, kMsgOutOfDiskSpace = 0x07, kMsgActionStart = 0x08,
  kMsgActionData = 0x09, kMsgProgress = 0x0A, kMsgCommonData = 0x0B, kMsgInitialize = 0x0C,
  kMsgTerminate = 0x0D, kMsgShowDialog = 0x0E,
};

// What the handler does with one message kind.
struct TMessageDecision {
  bool showBox = false;       // a message box is shown (unless silent)
  int titleText = 0;          // built-in text put in front of the message ("Fatal Error" ...), 0: the text alone
  unsigned icon = 0;          // MB_ICON* bits laid over the installer's style
  int silentAnswer = 0;       // the answer when silent (and the answer without a box)
  bool remembersText = false; // the text becomes the last message text
  bool actionStart = false;   // the progress text becomes ActionStartText
  bool actionData = false;    // the progress text becomes the text; position += step
  bool progress = false;      // progress arithmetic
};
TMessageDecision DecideMessage(unsigned kind);
// The message-box style: the installer's style (low 24 bits of the type) with its
// icon bits (0xF0) replaced by `icon`.
unsigned MessageBoxStyle(unsigned messageType, unsigned icon);
// The box text: built-in text `titleText` + CR CR + text, or the text alone.
std::string MessageBoxText(const std::string& prefix, std::string_view text);
// The handler's answer after the publisher was told: 2 (cancel) when it answered
// false, else `answer`.
int HandlerAnswer(int answer, bool publisherAccepts);

// ---- Folders and the command line ------------------------------------------------

// The parent folder of the data folder without its drive part, with a trailing
// backslash: "C:\Setup\data\" -> "\Setup\".
std::string MediaPathOf(std::string_view dataFolder);

enum class TInstallAction { Install, Remove, Patch };

struct TCommandLineInputs {
  TInstallAction action = TInstallAction::Install;
  bool allUsers = false;          // ALLUSERS is exactly "TRUE"
  bool disableRollback = false;   // VOXL_DISABLE_ROLLBACK is exactly "TRUE"
  bool disableRestartManager = false;  // VOXL_DISABLE_VISTA_RESTART_MANAGER is exactly "TRUE"
  bool windowsNT = true;          // NT family (removal repeats ALLUSERS and REMOVE=ALL)
  bool installed = false;         // the product is installed (MsiQueryProductState = 5)
  bool advertise = false;         // advertise instead of installing
  bool advertiseMarker = false;   // "__ad" exists in the product's engine cache folder
  std::string installLocation;    // ARPINSTALLLOCATION
  std::string dataFolder;         // short form, trailing backslash
  std::string sourceFolder;       // patching: short form, trailing backslash
  std::string installerFolder;    // short form, trailing backslash
  std::string mediaPath;
  bool quoteInstallerFolder = false;  // its short form failed or still has a blank
  bool quoteDataFolders = false;      // the same for the data (and source) folder
};
// The command line handed to the installer (each piece ends with one blank).
// MEDIAPACKAGEPATH is quoted like the data folder (a media path with a blank would
// otherwise break the line).
std::string BuildInstallCommandLine(const TCommandLineInputs& in);
// The source list: data folder + ";" + installer folder.
std::string SourceListOf(const TCommandLineInputs& in);
// A value in double quotes when `quote` is set.
std::string QuotedIf(bool quote, const std::string& value);
// The properties set on the package handle for a removal on the 9x family, in order.
std::vector<std::pair<std::string, std::string>> Removal9xProperties(const TCommandLineInputs& in);

// ---- The hand-off file -----------------------------------------------------------

// Records of three lines (name, value, "$ex"), CR LF line ends:
//   "SourceDir"       -> installing: the data folder; patching: the source folder
//   "MEDIAPACKAGEPATH" (installing) or "SRCDIREX" (patching) -> the media path or the source folder
//   each property pair -> its value through `expandPath`
//   each exported variable not named in the installer property table -> its value through `expandPath`
// Values keep "$NEWLINE$" markers; a raw line break in a value is written as
// "$NEWLINE$" so that a record always has three lines.
struct THandOffInputs {
  bool patch = false;
  std::string dataFolder, sourceFolder, mediaPath;
  std::vector<std::string> propertyPairs;  // alternating names and values
  std::vector<std::string> variables;      // alternating names and values (ExportVariables)
};
std::string HandOffFileText(const THandOffInputs& in, std::string (*expandPath)(std::string_view));

// ---- Source folder of the installed product ---------------------------------------

// The folder of an uninstall string ("\"C:\\Cache\\setup.exe\" /remove" ->
// "C:\Cache\"): the first double quote removed, everything from the next one on
// removed, the folder of that path with a trailing backslash; empty when nothing
// is left.
std::string FolderOfUninstallString(std::string_view uninstallString);

}  // namespace tarn
