/*
 * Implements the rules of a Windows Installer run that need no operating system, mostly as pure
 * functions that turn flags, result codes and strings into outcomes, exit codes, message
 * decisions, command lines and file text. TInstallProgress is the only state kept between calls:
 * ApplyProgressMessage parses a message with ParseProgressFields and updates the counters with
 * saturating arithmetic, and ApplyActionData advances by the step that a type-1 message set.
 * BuildInstallCommandLine and Removal9xProperties build their values with QuotedIf and
 * SourceListOf. HandOffFileText writes three-line records through AddRecord, which folds every
 * line break into the newline marker.
 */
#include "installer/InstallRules.h"

#include <limits>

#include "common/Strings.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// The saturating helpers below clamp to these ends instead of overflowing.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Tests against kMax - b or kMin - b, which cannot overflow themselves given the sign of b: a =
// kMax - 1, b = 5 gives kMax.
int64_t SatAdd(int64_t a, int64_t b) {
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}
// -kMin has no int64_t value, so it maps to kMax; SatAbs therefore also turns kMin into kMax.
int64_t SatNeg(int64_t a) { return a == kMin ? kMax : -a; }
int64_t SatAbs(int64_t a) { return a < 0 ? SatNeg(a) : a; }

// The unsigned cast keeps bytes 0x80 and above, which are negative as char, from counting as
// control characters.
bool IsBelowBang(char c) { return static_cast<unsigned char>(c) < 0x21; }

}  // namespace

// ---- Outcome of an install -------------------------------------------------------

TInstallOutcome InstallOutcome(bool cancelled, bool error, bool reboot) {
  // The order decides mixed flags: cancelled together with error gives Cancel.
  if (cancelled) return TInstallOutcome::Cancel;
  if (error) return TInstallOutcome::Error;
  if (reboot) return TInstallOutcome::Reboot;
  return TInstallOutcome::Complete;
}

const char* OutcomeWord(TInstallOutcome outcome) {
  switch (outcome) {
    case TInstallOutcome::Error: return "ERROR";
    case TInstallOutcome::Cancel: return "CANCEL";
    case TInstallOutcome::Complete: return "COMPLETE";
    case TInstallOutcome::Reboot: return "REBOOT";
  }
  // Reached only for a value outside the four enumerators.
  return "ERROR";
}

bool ResultNeedsReboot(unsigned code) {
  return code == kInstallRebootRequired || code == kInstallRebootInitiated;
}
// 3010 and 1641 are not errors; 1602 (user exit) is.
bool ResultIsError(unsigned code) { return code != kInstallSuccess && !ResultNeedsReboot(code); }

// Cuts from the end only: "Access is denied.\r\n" becomes "Access is denied".
std::string TrimSystemErrorText(std::string_view text) {
  while (!text.empty() && (IsBelowBang(text.back()) || text.back() == '.')) text.remove_suffix(1);
  return std::string(text);
}

std::string FinalErrorText(std::string errorText, const std::string& lastMessage,
                           const std::string& generalFailure) {
  if (errorText.empty()) errorText = lastMessage;
  if (errorText.empty()) errorText = generalFailure;
  // Only a lone full stop at the very end goes: a text of several sentences keeps its own.
  size_t dot = errorText.find('.');
  // "Failed." loses its dot; in "Step 1. Failed." the first dot is not the last character, so both
  // stay.
  if (dot != std::string::npos && dot + 1 == errorText.size()) errorText.pop_back();
  return errorText;
}

int DeploymentExitCode(int scriptExitCode, const TLastInstall& last, bool restartSuppressed) {
  // A non-zero script code, or a run without an install, returns the script code unchanged.
  if (scriptExitCode != 0 || !last.ran) return scriptExitCode;
  switch (last.outcome) {
    case TInstallOutcome::Error:
      // An ERROR outcome with no installer code still exits non-zero, with 1603.
      return last.installerCode != 0 ? static_cast<int>(last.installerCode) : static_cast<int>(kInstallFailure);
    case TInstallOutcome::Cancel: return static_cast<int>(kInstallUserExit);
    case TInstallOutcome::Reboot:
      // A reboot that was not suppressed exits 0.
      return restartSuppressed ? static_cast<int>(kInstallRebootRequired) : 0;
    case TInstallOutcome::Complete: return 0;
  }
  return 0;
}

// ---- Progress arithmetic -----------------------------------------------------------

// A field is a digit 1 to 4, ": ", an optional minus sign and decimal digits, then
// one separator character of any kind (or the end of the text). A number out of
// range saturates; a field without digits reads as 0.
TProgressFields ParseProgressFields(std::string_view text) {
  TProgressFields r;
  size_t i = 0;
  const size_t n = text.size();
  // Field digits are checked to be 1 to 4 but not to be in order; at most four fields are read.
  while (r.count < 4 && i + 3 <= n && text[i] >= '1' && text[i] <= '4' && text[i + 1] == ':' &&
         text[i + 2] == ' ') {
    i += 3;
    bool negative = false;
    if (i < n && text[i] == '-') {
      negative = true;
      ++i;
    }
    // The magnitude is gathered as unsigned and capped at 2^63 so that the
    // smallest value is reachable and nothing overflows.
    constexpr uint64_t kCap = uint64_t(1) << 63;
    uint64_t magnitude = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      unsigned digit = static_cast<unsigned>(text[i] - '0');
      // Before multiplying, a magnitude above (cap - digit) / 10 jumps straight to the cap, so
      // magnitude * 10 + digit never exceeds 2^63; "99999999999999999999" reads as 2^63 and then
      // as kMax.
      magnitude = magnitude > (kCap - digit) / 10 ? kCap : magnitude * 10 + digit;
      ++i;
    }
    int64_t value;
    if (negative)
      value = magnitude >= kCap ? kMin : -static_cast<int64_t>(magnitude);
    else
      value = magnitude >= kCap ? kMax : static_cast<int64_t>(magnitude);
    r.field[r.count++] = value;
    // Skips exactly one character, whatever it is, so "1: 5x2: 7" still reads two fields.
    if (i < n) ++i;  // the separator
  }
  return r;
}

void TInstallProgress::ApplyProgressMessage(std::string_view text) {
  TProgressFields f = ParseProgressFields(text);
  // A text with no valid first field changes nothing.
  if (f.count == 0) return;
  // Fields that were not read stay 0 from TProgressFields' initializer.
  const int64_t f1 = f.field[0], f2 = f.field[1], f3 = f.field[2];
  switch (f1) {
    case 0:  // reset: a new total, counting up (f3 = 0) or down (f3 = 1)
      minimum = 0;
      // f2 = 0 keeps the previous total, and a negative total is made positive.
      if (f2 != 0) total = f2;
      total = SatAbs(total);
      position = 0;
      step = 0;
      // Only f3 = 1 counts down; any other value counts up.
      direction = f3 == 1 ? -1 : +1;
      break;
    case 1:  // action info: whether action-data messages move the bar, and by how much
      // Values of f3 other than 0 and 1 leave the step as it was.
      if (f3 == 0)
        step = 0;
      else if (f3 == 1)
        step = f2;
      break;
    case 2:  // progress report: move by f2 in the current direction
      // When counting down, the reported amount is negated before it is added.
      position = SatAdd(position, direction < 0 ? SatNeg(f2) : f2);
      break;
    case 3:  // extra ticks added to the total
      total = SatAdd(total, SatAbs(f2));
      break;
    default: break;
  }
}

void TInstallProgress::ApplyActionData() { position = SatAdd(position, step); }

std::string ActionStartText(std::string_view text) {
  size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::string(text);
  // A "." that is the last or next-to-last character leaves nothing: "Action. " gives "".
  if (dot + 2 >= text.size()) return std::string();
  return std::string(text.substr(dot + 2));
}

std::string BusyInstallerText(int count) {
  // A count of 0 or below gives the word without dots.
  return "Windows Installer" + std::string(count > 0 ? static_cast<size_t>(count) : 0, '.');
}

// Any value outside 1..2, including 0 and negatives, restarts at 1: 1 -> 2, 2 -> 3, 3 -> 1.
int NextBusyCount(int count) { return count >= 1 && count < 3 ? count + 1 : 1; }

// ---- Installer messages ------------------------------------------------------------

TMessageDecision DecideMessage(unsigned kind) {
  TMessageDecision d;
  switch (kind) {
    case kMsgFatalExit:
      // Of the kinds that show a box, only a fatal exit answers 0 when silent.
      d.showBox = true, d.titleText = 43, d.icon = 0x10, d.silentAnswer = 0, d.remembersText = true;
      break;
    case kMsgError:
      d.showBox = true, d.titleText = 44, d.icon = 0x10, d.silentAnswer = 1, d.remembersText = true;
      break;
    case kMsgWarning: d.showBox = true, d.titleText = 45, d.icon = 0x30, d.silentAnswer = 1; break;
    case kMsgUser: d.showBox = true, d.titleText = 0, d.icon = 0x20, d.silentAnswer = 1; break;
    case kMsgInfo: d.silentAnswer = 1; break;
    case kMsgResolveSource: d.silentAnswer = 0; break;
    case kMsgOutOfDiskSpace: d.showBox = true, d.titleText = 48, d.icon = 0x10, d.silentAnswer = 1; break;
    case kMsgActionStart: d.actionStart = true, d.silentAnswer = 1; break;
    case kMsgActionData: d.actionData = true, d.silentAnswer = 1; break;
    case kMsgProgress: d.progress = true, d.silentAnswer = 1; break;
    case kMsgCommonData:
    case kMsgInitialize:
    case kMsgTerminate:
    case kMsgShowDialog: d.silentAnswer = 1; break;
    // No box and answer 0, so the installer handles files in use and unknown kinds itself.
    default: d.silentAnswer = 0; break;  // files in use and anything unknown
  }
  return d;
}

unsigned MessageBoxStyle(unsigned messageType, unsigned icon) {
  // Drops the top byte and the installer's icon bits: type 0x01000034 with icon 0x10 gives 0x14.
  return (messageType & 0x00FFFFFFu & ~0xF0u) | icon;
}

std::string MessageBoxText(const std::string& prefix, std::string_view text) {
  if (prefix.empty()) return std::string(text);
  std::string r = prefix;
  r += "\r\r";
  r += text;
  return r;
}

int HandlerAnswer(int answer, bool publisherAccepts) { return publisherAccepts ? answer : 2; }

// ---- Folders and the command line ------------------------------------------------

std::string MediaPathOf(std::string_view dataFolder) {
  // An empty data folder gives an empty media path rather than the root.
  if (dataFolder.empty()) return std::string();
  std::string s(dataFolder);
  for (char& c : s)
    if (c == '/') c = '\\';
  while (!s.empty() && s.back() == '\\') s.pop_back();
  size_t last = s.rfind('\\');
  if (last == std::string::npos) return "\\";  // "C:" or a bare name: the root
  // The parent folder is s[0, last]; its drive part is cut off the front.
  size_t from = 0;
  // "C:\Setup\data" has its last backslash at 8, so the text from 2, length 7, is returned:
  // "\Setup\".
  if (last >= 1 && s[1] == ':') {
    from = 2;
  } else if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
    // "\\server\share" is the drive part of a network path.
    size_t server = s.find('\\', 2);
    // "\\srv\share\a\data" cuts at the share's backslash (11) and gives "\a\"; "\\srv\share\data"
    // gives "\".
    size_t share = server == std::string::npos || server >= last ? std::string::npos : s.find('\\', server + 1);
    from = share == std::string::npos ? last : share;
  }
  if (from > last) return "\\";
  return s.substr(from, last + 1 - from);
}

std::string QuotedIf(bool quote, const std::string& value) {
  return quote ? "\"" + value + "\"" : value;
}

std::string SourceListOf(const TCommandLineInputs& in) { return in.dataFolder + ";" + in.installerFolder; }

std::string BuildInstallCommandLine(const TCommandLineInputs& in) {
  // ALLUSERS is always on the line, with an empty quoted value when it is off.
  const std::string allUsers = in.allUsers ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
  std::string line = allUsers;
  if (in.disableRollback) line += "DISABLEROLLBACK=1 ";
  if (in.disableRestartManager) line += "MSIRESTARTMANAGERCONTROL=Disable ";
  switch (in.action) {
    case TInstallAction::Patch:
      line = "ADDLOCAL=ALL " + line;
      line += "SRCDIR=" + QuotedIf(in.quoteDataFolders, in.sourceFolder) + " ";
      line += "SRCDIREX=" + QuotedIf(in.quoteDataFolders, in.sourceFolder) + " ";
      break;
    case TInstallAction::Install: {
      line += "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION=\"" +
              in.installLocation + "\" ";
      std::string front;
      // The advertise marker matters only for an installed product on a non-advertise run.
      if (in.installed && !in.advertise && in.advertiseMarker)
        front = "ADDLOCAL=ALL ADVERTISE=\"\" ";  // an advertised product becomes installed
      else if (in.installed)
        front = "REINSTALL=ALL REINSTALLMODE=vomus ";
      else
        front = in.advertise ? "ADVERTISE=ALL " : "ADDLOCAL=ALL ";
      line = front + line;
      break;
    }
    case TInstallAction::Remove:
      line = "REMOVE=ALL " + line;
      // On NT a removal lists ALLUSERS and REMOVE=ALL a second time at the end of the line.
      if (in.windowsNT) line += allUsers + "REMOVE=ALL ";
      break;
  }
  if (in.action == TInstallAction::Install || (in.action == TInstallAction::Remove && in.windowsNT)) {
    line += "SRCDIR=" + QuotedIf(in.quoteDataFolders, in.dataFolder) + " ";
    // The source list is quoted when either of its two folders needs quoting.
    line += "SOURCELIST=" + QuotedIf(in.quoteDataFolders || in.quoteInstallerFolder, SourceListOf(in)) + " ";
    line += "MEDIAPACKAGEPATH=" + QuotedIf(in.quoteDataFolders, in.mediaPath) + " ";
    line += "REBOOT=R ";
  }
  return line;
}

std::vector<std::pair<std::string, std::string>> Removal9xProperties(const TCommandLineInputs& in) {
  return {
      {"ALLUSERS", in.allUsers ? "1" : ""},
      {"REMOVE", "ALL"},
      {"SRCDIR", QuotedIf(in.quoteDataFolders, in.dataFolder)},
      {"SOURCELIST", SourceListOf(in)},
      {"MEDIAPACKAGEPATH", QuotedIf(in.quoteDataFolders, in.mediaPath)},
      {"REBOOT", "R"},
  };
}

// ---- The hand-off file -----------------------------------------------------------

namespace {

// CR LF, a lone CR and a lone LF each become one "$NEWLINE$".
std::string LineBreaksToMarker(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // CR LF is consumed as one pair, so it yields a single marker, not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      r += kNewlineMarker;
    } else if (text[i] == '\n') {
      r += kNewlineMarker;
    } else {
      r.push_back(text[i]);
    }
  }
  return r;
}

void AddRecord(std::string& out, std::string_view name, std::string_view value) {
  out += LineBreaksToMarker(name);
  out += "\r\n";
  out += LineBreaksToMarker(value);
  // The "$ex" line closes each record.
  out += "\r\n$ex\r\n";
}

}  // namespace

std::string HandOffFileText(const THandOffInputs& in, std::string (*expandPath)(std::string_view)) {
  // A null expandPath leaves values as they are.
  auto expand = [&](const std::string& v) { return expandPath ? expandPath(v) : v; };
  std::string out;
  if (in.patch) {
    AddRecord(out, "SourceDir", in.sourceFolder);
    AddRecord(out, "SRCDIREX", in.sourceFolder);
  } else {
    AddRecord(out, "SourceDir", in.dataFolder);
    AddRecord(out, "MEDIAPACKAGEPATH", in.mediaPath);
  }
  // Stepping by pairs while i + 1 < size drops a dangling last name.
  for (size_t i = 0; i + 1 < in.propertyPairs.size(); i += 2)
    AddRecord(out, in.propertyPairs[i], expand(in.propertyPairs[i + 1]));
  for (size_t i = 0; i + 1 < in.variables.size(); i += 2) {
    const std::string& name = in.variables[i];
    // Names are upper-cased before the property-table test, so case does not let a property name
    // through.
    if (IsInstallerPropertyName(UpperCase(name))) continue;
    AddRecord(out, name, expand(in.variables[i + 1]));
  }
  return out;
}

// ---- Source folder of the installed product ---------------------------------------

std::string FolderOfUninstallString(std::string_view uninstallString) {
  std::string s(uninstallString);
  size_t quote = s.find('"');
  // "\"C:\\Cache\\setup.exe\" /remove" loses its first quote, then everything from the closing
  // quote on, leaving C:\Cache\setup.exe.
  if (quote != std::string::npos) {
    s.erase(quote, 1);
    size_t closing = s.find('"', quote);
    if (closing != std::string::npos) s.erase(closing);
  }
  // Only backslashes separate folders here: the arguments of an unquoted string
  // ("/x") must not count as a folder.
  size_t last = s.rfind('\\');
  // With no backslash, such as a bare "setup.exe", the result is empty.
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

}  // namespace tarn
