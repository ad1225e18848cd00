/*
 * Pure rules for the message box, balloon and tray commands and for placing the start-up forms.
 * Each function turns expanded parameter texts or system results into flags, words, numbers or
 * positions, and none of them keeps state. Codes are trimmed and parsed as 32-bit integers, and a
 * code outside its table adds nothing.
 */
#include "dialogs/NotifyRules.h"

#include <optional>

#include "common/Strings.h"

namespace tarn {

namespace {

std::optional<int32_t> Code(std::string_view text) { return ParseInt32(Trim(text)); }

}  // namespace

// The codes index the tables, and the table order is not the order of the flag values. Icon "2"
// with buttons "4" gives 0x30 | 0x4 = 0x34. An out-of-range buttons code adds nothing, which
// leaves the OK flag 0.
unsigned MessageBoxCommandStyle(std::string_view iconCode, std::string_view buttonsCode) {
  static constexpr unsigned kIcons[] = {kMbIconInformation, kMbIconQuestion, kMbIconWarning, kMbIconError};
  static constexpr unsigned kButtons[] = {kMbAbortRetryIgnore, kMbOk, kMbOkCancel, kMbRetryCancel, kMbYesNo,
                                          kMbYesNoCancel};
  unsigned style = 0;
  if (std::optional<int32_t> i = Code(iconCode); i && *i >= 0 && *i <= 3) style |= kIcons[*i];
  if (std::optional<int32_t> b = Code(buttonsCode); b && *b >= 0 && *b <= 5) style |= kButtons[*b];
  return style;
}

// Answers 1 to 7 index the table at answer - 1, so answer 6 gives "YES".
std::string MessageBoxAnswerWord(int answer) {
  static constexpr const char* kWords[] = {"OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO"};
  if (answer >= 1 && answer <= 7) return kWords[answer - 1];
  return kNoAnswerWord;
}

bool RetryWithoutOwner(int answer, unsigned long lastError) {
  return answer == 0 && (lastError == 1400 || lastError == 127);
}

// Examples: "5" gives 10, "20" gives 20 and "45" gives 30. Twenty nines are too long for
// ParseInt64 and give 30; the same digits with a leading minus give 10, and "abc" gives 10.
int BalloonTimeoutSeconds(std::string_view text) {
  std::optional<int64_t> v = ParseInt64(Trim(text));
  if (!v) {
    // A number too long for 64 bits is still a number: its sign decides the end.
    std::string t = Trim(text);
    size_t start = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool digits = start < t.size() && t.find_first_not_of("0123456789", start) == std::string::npos;
    if (!digits || t[0] == '-') return 10;
    return 30;
  }
  if (*v < 10) return 10;
  if (*v > 30) return 30;
  return static_cast<int>(*v);
}

TBalloonIcon BalloonIconOf(std::string_view code) {
  std::optional<int32_t> c = Code(code);
  if (!c) return TBalloonIcon::None;
  switch (*c) {
    case 0: return TBalloonIcon::Information;
    case 1: return TBalloonIcon::Warning;
    case 2: return TBalloonIcon::Error;
    default: return TBalloonIcon::None;
  }
}

unsigned BalloonIconFlag(TBalloonIcon icon) {
  switch (icon) {
    case TBalloonIcon::Information: return 1;  // NIIF_INFO
    case TBalloonIcon::Warning: return 2;      // NIIF_WARNING
    case TBalloonIcon::Error: return 3;        // NIIF_ERROR
    default: return 0;                         // NIIF_NONE
  }
}

// 4.90 and anything from 5.0 on qualify; 4.10 does not.
bool SystemShowsBalloons(unsigned major, unsigned minor) { return major > 4 || (major == 4 && minor >= 90); }

// The comparison is exact and case-sensitive, so "true" or " TRUE" leave the flag false.
TTrayRequest TrayRequestOf(std::string_view p1, std::string_view p2, std::string_view p3, std::string_view p4) {
  return {p1 == "TRUE", p2 == "TRUE", p3 == "TRUE", p4 == "TRUE"};
}

// Keeps at most fieldSize - 1 bytes so the terminator fits. A lead byte advances two bytes, so a
// pair is never split, but a lead byte that is the text's last byte counts alone. Example: field
// size 4 and "ab" followed by a double-byte pair gives "ab".
std::string FitField(std::string_view text, size_t fieldSize, bool (*isLeadByte)(unsigned char)) {
  if (fieldSize == 0) return {};
  // Only the text up to an embedded zero would reach the record anyway.
  text = text.substr(0, text.find('\0'));
  size_t end = 0;
  while (end < text.size()) {
    size_t step = isLeadByte && isLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
    if (end + step > fieldSize - 1) break;
    end += step;
  }
  return std::string(text.substr(0, end));
}

// Integer division; a form larger than the screen gets a negative position.
TFormPos CentredOnScreen(int screenWidth, int screenHeight, int width, int height) {
  return {(screenWidth - width) / 2, (screenHeight - height) / 2};
}

// Example: a 1024x500 screen, a 400x300 splash at 100,100 and a 300x100 form give left 100 + 200 +
// 50 = 350. Top is 425, which is pulled back to 500 - 100 - 45 = 355.
TFormPos PreparingBelowSplash(int screenWidth, int screenHeight, TFormPos splash, int splashWidth, int splashHeight,
                              int width, int height) {
  TFormPos p{splash.left + splashWidth / 2 + 50, splash.top + splashHeight + 25};
  if (p.top > screenHeight - height - 45) p.top = screenHeight - height - 45;
  if (p.left > screenWidth - width - 25) p.left = screenWidth - width - 25;
  return p;
}

}  // namespace tarn
