// The rules of the message commands (`MessageBox`, `MessageBalloon`, `System Tray`)
// and of the start-up forms' placement that need no window: style flags, answer
// words, balloon time-outs and icons, the tray request, the owner retry, and the
// fixed text fields of the notification-area record. The Win32 layer
// (dialogs/win32/WinNotify.cpp, launcher/win32/SetupForms.cpp) only calls the
// system with what these return.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tarn {

// Message box flags and answers as the system defines them (MB_*, ID*).
enum : unsigned {
  kMbOk = 0x0, kMbOkCancel = 0x1, kMbAbortRetryIgnore = 0x2, kMbYesNoCancel = 0x3, kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30, kMbIconInformation = 0x40,
};

// Style of a `MessageBox`: icon code 0 information, 1 question, 2 warning, 3 error
// (any other code: no icon); buttons code 0 Abort/Retry/Ignore, 1 OK, 2 OK/Cancel,
// 3 Retry/Cancel, 4 Yes/No, 5 Yes/No/Cancel (any other code: OK only). Codes are
// the expanded parameter texts; one that is not a number counts as out of range.
unsigned MessageBoxCommandStyle(std::string_view iconCode, std::string_view buttonsCode);

// The word stored for an answer (IDOK .. IDNO): "OK", "CANCEL", "ABORT", "RETRY",
// "IGNORE", "YES", "NO". No box at all (the system returned 0) and any answer these
// styles cannot produce store kNoAnswerWord.
inline constexpr const char* kNoAnswerWord = "ERROR";
std::string MessageBoxAnswerWord(int answer);

// A box that the system refused (answer 0) because its owner window is invalid
// (error 1400 invalid window handle, or 127) is shown again without an owner.
bool RetryWithoutOwner(int answer, unsigned long lastError);

// Balloon time-out in seconds from the expanded parameter: clamped to 10..30; a
// text that is not a number is 10.
int BalloonTimeoutSeconds(std::string_view text);

// Balloon icon: code 0 information, 1 warning, 2 error; anything else shows none.
enum class TBalloonIcon { None, Information, Warning, Error };
TBalloonIcon BalloonIconOf(std::string_view code);
// The record's flag for it (NIIF_NONE, NIIF_INFO, NIIF_WARNING, NIIF_ERROR).
unsigned BalloonIconFlag(TBalloonIcon icon);

// Windows 2000, Windows ME and later show balloons themselves; older systems get
// the engine's own balloon window.
bool SystemShowsBalloons(unsigned major, unsigned minor);

// `System Tray`: each parameter acts only when it is exactly "TRUE".
struct TTrayRequest {
  bool minimize = false, showIcon = false, restore = false, removeIcon = false;
};
TTrayRequest TrayRequestOf(std::string_view p1, std::string_view p2, std::string_view p3, std::string_view p4);

// Fixed text fields of the notification-area record, each including its
// terminating zero: texts from the script are cut to fit, never inside a
// double-byte character (`isLeadByte`: the code page's lead bytes; none without).
enum : size_t { kTipField = 128, kInfoField = 256, kInfoTitleField = 64 };
std::string FitField(std::string_view text, size_t fieldSize, bool (*isLeadByte)(unsigned char) = nullptr);

// Placement of the start-up forms (screen coordinates).
struct TFormPos {
  int left = 0, top = 0;
  bool operator==(const TFormPos&) const = default;
};
// A form of the given size centred on the screen.
TFormPos CentredOnScreen(int screenWidth, int screenHeight, int width, int height);
// The preparing form below the splash picture: left = splash left + splash width / 2
// + 50, top = splash top + splash height + 25, each pulled back when the form would
// come closer than 25 (right) or 45 (bottom) pixels to the screen's edge.
TFormPos PreparingBelowSplash(int screenWidth, int screenHeight, TFormPos splash, int splashWidth, int splashHeight,
                              int width, int height);

}  // namespace tarn
