// The edit-mask language and the mask edit's editing model, over the masks that
// wizard designs use: phone numbers, dates, times, serial keys, zip codes.
#include <gtest/gtest.h>

#include <string>

#include "TestProcess.h"
#include "dialogs/EditMask.h"

namespace tarn {
namespace {

// One parse-table row: the mask text, the display an empty edit shows for it, the parsed
// saveLiterals, blank and leadingBlanks fields, and how many slots are marked required.
struct TParseCase {
  const char* mask;
  const char* display;
  bool saveLiterals;
  char blank;
  bool leadingBlanks;
  int required;
};

// The rows show the mask's fields. After the first unescaped ';', "0" clears saveLiterals, while
// "1", an empty field or no field leaves it true. The third field sets the blank, defaulting to
// '_' when missing or empty. A '!' sets leadingBlanks. A backslash makes the next character a
// literal, and a trailing lone one adds nothing. A '_' in the mask shows as a space. Uppercase L,
// A, C and 0 are the required kinds. In "0\\;0;0;#" the escaped ';' is a literal, so the display
// is "#;#".
TEST(EditMask, ParseTable) {
  const TParseCase cases[] = {
      {"!99/99/0000;1;_", "__/__/____", true, '_', true, 4},
      {"(999) 000-0000;1;_", "(___) ___-____", true, '_', false, 7},
      {"00000;0;_", "_____", false, '_', false, 5},
      {"000;0;*", "***", false, '*', false, 3},
      {"000;0; ", "   ", false, ' ', false, 3},
      {"000", "___", true, '_', false, 3},
      {"000;1", "___", true, '_', false, 3},
      {"000;1;", "___", true, '_', false, 3},
      {"000;;#", "###", true, '#', false, 3},
      {"\\(000\\)", "(___)", true, '_', false, 3},
      {"0\\;0;0;#", "#;#", false, '#', false, 2},
      {"\\0\\9\\L\\!9", "09L!_", true, '_', false, 0},
      {"_00", " __", true, '_', false, 2},
      {">AAAAA-AAAAA-AAAAA;1;_", "_____-_____-_____", true, '_', false, 15},
      {"Ll Aa Cc #9 0", "__ __ __ __ _", true, '_', false, 4},
      {"><<>!", "", true, '_', true, 0},
      {"", "", true, '_', false, 0},
      {"00\\", "__", true, '_', false, 2},
  };
  for (const auto& c : cases) {
    TEditMask m = ParseEditMask(c.mask);
    // The display is read through an edit built on the parsed mask, so each row checks the parser
    // and the empty edit's rendering together.
    TMaskEdit e(m);
    EXPECT_EQ(e.DisplayText(), c.display) << c.mask;
    EXPECT_EQ(m.saveLiterals, c.saveLiterals) << c.mask;
    EXPECT_EQ(m.blank, c.blank) << c.mask;
    EXPECT_EQ(m.leadingBlanks, c.leadingBlanks) << c.mask;
    int required = 0;
    // Each slot's bool counts 0 or 1, so the sum is the number of slots marked required. For
    // "(999) 000-0000" these are the seven '0' slots.
    for (const auto& s : m.slots) required += s.required;
    EXPECT_EQ(required, c.required) << c.mask;
  }
}

TEST(EditMask, CaseModesFollowTheMask) {
  // '>' and '<' set the case for the slots after them, and the pair "<>" turns case folding off.
  // The four L slots therefore read Upper, Lower, None and Upper.
  TEditMask m = ParseEditMask(">L<L<>L>L");
  ASSERT_EQ(m.slots.size(), 4u);
  EXPECT_EQ(m.slots[0].caseMode, TMaskCase::Upper);
  EXPECT_EQ(m.slots[1].caseMode, TMaskCase::Lower);
  EXPECT_EQ(m.slots[2].caseMode, TMaskCase::None);
  EXPECT_EQ(m.slots[3].caseMode, TMaskCase::Upper);
}

// Keys typed one after the other from the first input position; each accepted key
// moves the caret where TypeChar says.
struct TTypingCase {
  const char* mask;
  const char* keys;
  const char* display;
  // What Value() returns afterwards. With saveLiterals it keeps literals and empty positions as
  // spaces up to the last filled one: "12" in "!99/99/0000;1;_" gives "12/  /". Without
  // saveLiterals it keeps only the entered characters.
  const char* value;
  bool complete;
  // Number of keys for which TypeChar returned nullopt.
  int refused;
};

// In "99/99;1;_" with keys "1/2", the '/' arrives while the caret is on input position 1, so it is
// refused. The '2' then fills that position, and the mask is complete because '9' is optional. In
// "555-123-4567" both dashes meet a digit slot, giving refused 2. A blank on an optional 'l' or
// 'a' slot empties it without a refusal.
TEST(EditMask, TypingTable) {
  const TTypingCase cases[] = {
      // dates and times
      {"!99/99/0000;1;_", "12312024", "12/31/2024", "12/31/2024", true, 0},
      {"!99/99/0000;1;_", "", "__/__/____", "", false, 0},
      {"!99/99/0000;1;_", "12", "12/__/____", "12/  /", false, 0},
      {"99/99;1;_", "1/2", "12/__", "12/", true, 1},
      {"99:99;1;_", "1230", "12:30", "12:30", true, 0},
      // phone numbers
      {"!(999) 000-0000;1;_", "5551234567", "(555) 123-4567", "(555) 123-4567", true, 0},
      {"(999) 000-0000;1;_", "555123", "(555) 123-____", "(555) 123-", false, 0},
      {"(999) 000-0000;0;_", "5551234567", "(555) 123-4567", "5551234567", true, 0},
      {"(999) 000-0000;0;_", "555-123-4567", "(555) 123-4567", "5551234567", true, 2},
      // serial keys
      {">AAAAA-AAAAA-AAAAA;1;_", "abcde12345fghij", "ABCDE-12345-FGHIJ", "ABCDE-12345-FGHIJ", true, 0},
      {">AAAAA-AAAAA-AAAAA;1;_", "abc!de", "ABCDE-_____-_____", "ABCDE-     -", false, 1},
      {">AAAAA-AAAAA-AAAAA;0;_", "abcde-fghij", "ABCDE-FGHIJ-_____", "ABCDEFGHIJ", false, 1},
      {">AAAAA-AAAAA-AAAAA;1;_", "abcde12345fghijk", "ABCDE-12345-FGHIJ", "ABCDE-12345-FGHIJ", true, 1},
      // zip codes
      {"00000;0;_", "12a345", "12345", "12345", true, 1},
      {"00000;0;_", "123456", "12345", "12345", true, 1},
      {"00000;0; ", "12", "12   ", "12", false, 0},
      {"00000;0;_", "12 45", "1245_", "1245", false, 1},
      // letters and case
      {">L<lll", "jOHN", "John", "John", true, 0},
      {">L<>lll", "jOHN", "JOHN", "JOHN", true, 0},
      {"LL", "1a", "a_", "a", false, 1},
      {"ll", "a ", "a_", "a", true, 0},
      {"aa-aa", "x y", "x_-y_", "x -y", true, 0},
      // signs, literals, any character
      {"#999;0;_", "-12", "-12_", "-12", true, 0},
      {"#999;0;_", "1+", "1___", "1", true, 1},
      {"\\A\\00;1;_", "5", "A05", "A05", true, 0},
      {"CCC;1;_", " x", " x_", " x", false, 0},
      {"_00", "12", " 12", " 12", true, 0},
      {"0 0", "12", "1 2", "1 2", true, 0},
      // no mask: a plain edit
      {"", "ab c", "ab c", "ab c", true, 0},
  };
  for (const auto& c : cases) {
    TMaskEdit e(c.mask);
    // Typing starts at the first input position rather than at zero, so a leading literal such as
    // "(" never takes the first key.
    size_t caret = e.FirstInputPosition();
    int refused = 0;
    for (const char* k = c.keys; *k; ++k) {
      std::string before = e.DisplayText();
      if (auto next = e.TypeChar(caret, *k)) {
        // Every accepted key must move the caret forward, or later keys would overwrite the same
        // position.
        EXPECT_GT(*next, caret) << c.mask << " key " << *k;
        caret = *next;
      } else {
        ++refused;
        // The display is snapshotted before each key so that a refusal can be checked to leave the
        // text untouched.
        EXPECT_EQ(e.DisplayText(), before) << "a refused key changes nothing: " << c.mask;
      }
    }
    EXPECT_EQ(e.DisplayText(), c.display) << c.mask << " / " << c.keys;
    EXPECT_EQ(e.Value(), c.value) << c.mask << " / " << c.keys;
    EXPECT_EQ(e.IsComplete(), c.complete) << c.mask << " / " << c.keys;
    EXPECT_EQ(refused, c.refused) << c.mask << " / " << c.keys;
  }
}

TEST(EditMask, CaretSkipsLiterals) {
  TMaskEdit e("(999) 000-0000;1;_");
  EXPECT_EQ(e.FirstInputPosition(), 1u);
  // From the "(" the first key lands on position 1.
  EXPECT_EQ(e.TypeChar(0, '5'), std::optional<size_t>(2));
  EXPECT_EQ(e.TypeChar(2, '5'), std::optional<size_t>(3));
  // The key fills position 3. The caret then passes ')' at 4 and the space at 5 to stop on input
  // position 6.
  EXPECT_EQ(e.TypeChar(3, '5'), std::optional<size_t>(6)) << ") and the blank are passed";
  // Typing the literal that stands at the caret passes it without a change.
  TMaskEdit d("99/99;1;_");
  // Position 2 of "__/__" is the '/' literal, so typing '/' there only moves the caret to 3.
  EXPECT_EQ(d.TypeChar(2, '/'), std::optional<size_t>(3));
  EXPECT_EQ(d.DisplayText(), "__/__");
  EXPECT_EQ(d.TypeChar(2, '7'), std::optional<size_t>(4)) << "another key goes to the next input position";
  EXPECT_EQ(d.DisplayText(), "__/7_");
  // Nothing is taken at the end; typing over a filled position replaces it.
  EXPECT_EQ(d.TypeChar(5, '1'), std::nullopt);
  EXPECT_EQ(d.TypeChar(99, '1'), std::nullopt);
  EXPECT_EQ(d.TypeChar(3, '8'), std::optional<size_t>(4));
  EXPECT_EQ(d.DisplayText(), "__/8_");
  // A required position refuses a blank, an optional one is emptied by it.
  TMaskEdit r("0-9;1;_");
  // '0' is required, so a blank is refused. The optional '9' at position 2 accepts both ' ' and
  // the blank character '_' and becomes empty.
  EXPECT_EQ(r.TypeChar(0, ' '), std::nullopt);
  r.SetValue("1-2");
  EXPECT_EQ(r.TypeChar(2, ' '), std::optional<size_t>(3));
  EXPECT_EQ(r.DisplayText(), "1-_");
  EXPECT_EQ(r.TypeChar(2, '_'), std::optional<size_t>(3));
}

TEST(EditMask, DeletingEmptiesPositionsWithoutShifting) {
  TMaskEdit e("(999) 000-0000;1;_");
  e.SetValue("5551234567");
  ASSERT_EQ(e.DisplayText(), "(555) 123-4567");
  // The caret at 10 sits just after '-' at 9. Backspace steps over it and empties position 8 (the
  // '3'), returning 8. Nothing to its right shifts.
  EXPECT_EQ(e.Backspace(10), 8u) << "the '-' is passed over";
  EXPECT_EQ(e.DisplayText(), "(555) 12_-4567");
  EXPECT_FALSE(e.IsComplete());
  // Position 0 is the "(" literal, so there is no input position to empty, and the caret stays at
  // 1.
  EXPECT_EQ(e.Backspace(1), 1u) << "no input position before the caret";
  EXPECT_EQ(e.Backspace(0), 0u);
  // Positions 4 and 5 are ')' and a space, so the next input position, 6, is emptied. The returned
  // caret stays at 4.
  EXPECT_EQ(e.DeleteChar(4), 4u);
  EXPECT_EQ(e.DisplayText(), "(555) _2_-4567") << "delete on a literal empties the next input position";
  EXPECT_EQ(e.DeleteChar(14), 14u);
  EXPECT_EQ(e.DisplayText(), "(555) _2_-4567");
  // Clear(1, 9) empties the input positions 1 through 8 and leaves the "4567" after the '-' at 9.
  e.Clear(1, 9);
  EXPECT_EQ(e.DisplayText(), "(___) ___-4567");
  // Literals survive in Value() because saveLiterals is on; empty positions up to the last filled
  // one become spaces.
  EXPECT_EQ(e.Value(), "(   )    -4567");
  e.Clear(0, 100);
  EXPECT_EQ(e.DisplayText(), "(___) ___-____");
  // With every position empty, Value() is "" even though literals are saved.
  EXPECT_EQ(e.Value(), "");

  // With no mask the edit behaves as plain text. Backspace(2) removes 'b' and returns 1,
  // DeleteChar(1) then removes 'c', and later characters shift left.
  TMaskEdit plain("");
  plain.SetValue("abcd");
  EXPECT_EQ(plain.Backspace(2), 1u);
  EXPECT_EQ(plain.DeleteChar(1), 1u);
  EXPECT_EQ(plain.Value(), "ad");
  EXPECT_EQ(plain.Backspace(0), 0u);
  plain.Clear(0, 1);
  EXPECT_EQ(plain.Value(), "d");
}

struct TSetCase {
  const char* mask;
  const char* value;
  const char* display;
  const char* valueBack;
};

// With '!', a short group is right-aligned ("1/5/2024" gives "_1/_5/2024"); without it, the group
// is left-aligned ("1_/5_/2024"). Input characters that match mask literals line up with them.
// Characters a slot cannot take are skipped ("555-123-4567", "abc"), and excess is dropped. Both '
// ' and '_' stand for an empty position.
TEST(EditMask, SetValueTable) {
  const TSetCase cases[] = {
      {"!99/99/0000;1;_", "12/31/2024", "12/31/2024", "12/31/2024"},
      {"!99/99/0000;1;_", "1/5/2024", "_1/_5/2024", "1/ 5/2024"},
      {"99/99/0000;1;_", "1/5/2024", "1_/5_/2024", "1 /5 /2024"},
      {"(999) 000-0000;0;_", "5551234567", "(555) 123-4567", "5551234567"},
      {"(999) 000-0000;1;_", "(555) 123-4567", "(555) 123-4567", "(555) 123-4567"},
      {"(999) 000-0000;0;_", "555-123-4567", "(555) 123-4567", "5551234567"},
      {"!999;0;_", "12", "_12", "12"},
      {"999;0;_", "12", "12_", "12"},
      {">AAAAA-AAAAA-AAAAA;1;_", "abcde-12345-fghij", "ABCDE-12345-FGHIJ", "ABCDE-12345-FGHIJ"},
      {">AAAAA-AAAAA-AAAAA;0;_", "abcde12345fghij", "ABCDE-12345-FGHIJ", "ABCDE12345FGHIJ"},
      {"00000;0;_", "12 45", "12_45", "12 45"},
      {"00000;0;_", "12_45", "12_45", "12 45"},
      {"00000;0;_", "123456789", "12345", "12345"},
      {"00000;0;_", "", "_____", ""},
      {"00000;0;_", "abc", "_____", ""},
      {">L<lll", "mARY", "Mary", "Mary"},
      {"", "free text", "free text", "free text"},
  };
  for (const auto& c : cases) {
    TMaskEdit e(c.mask);
    // In masks that accept a 'Z', this leaves the edit non-empty, so the row shows that SetValue
    // replaces earlier content. In digit masks the key is refused.
    e.TypeChar(e.FirstInputPosition(), 'Z');  // whatever was there before is replaced
    e.SetValue(c.value);
    EXPECT_EQ(e.DisplayText(), c.display) << c.mask << " <- " << c.value;
    EXPECT_EQ(e.Value(), c.valueBack) << c.mask << " <- " << c.value;
    // A value the control gives back sets the same text again.
    TMaskEdit again(c.mask);
    // A fresh edit given the returned Value() must show the same display, so SetValue and Value()
    // round-trip for every row.
    again.SetValue(e.Value());
    EXPECT_EQ(again.DisplayText(), e.DisplayText()) << c.mask << " <- " << c.value;
  }
}

TEST(EditMask, LettersAndCaseFollowTheLocale) {
  // Without a platform mapping only ASCII letters are letters.
  {
    TMaskEdit e(">LL");
    // Without platform case mappings, byte 0xE9 is not a letter, and an 'L' slot refuses it.
    EXPECT_EQ(e.TypeChar(0, '\xE9'), std::nullopt);
  }
  // Builds byte-wise case mappers. Upper subtracts 32 from a–z and from 0xE0–0xFE except 0xF7;
  // lower adds 32 to A–Z and to 0xC0–0xDE except 0xD7. The expectations below show that a byte
  // counts as a letter once these mappings give it a case.
  auto latin1 = [](bool upper) {
    return [upper](std::string_view s) {
      std::string out(s);
      for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (upper && ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))) c = static_cast<char>(u - 32);
        if (!upper && ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))) c = static_cast<char>(u + 32);
      }
      return out;
    };
  };
  TPlatform p;
  p.upper = latin1(true);
  p.lower = latin1(false);
  test::TPlatformScope scope(std::move(p));
  TMaskEdit e(">L<L");
  // '>' upper-cases 0xE9 to 0xC9 in slot 0, and '<' lower-cases 0xC9 to 0xE9 in slot 1.
  EXPECT_EQ(e.TypeChar(0, '\xE9'), std::optional<size_t>(1));
  EXPECT_EQ(e.TypeChar(1, '\xC9'), std::optional<size_t>(2));
  EXPECT_EQ(e.DisplayText(), "\xC9\xE9");
  TMaskEdit sign("L");
  // 0xD7 is left unchanged by both mappers, so the 'L' slot refuses it.
  EXPECT_EQ(sign.TypeChar(0, '\xD7'), std::nullopt) << "the multiplication sign has no case";
}

}  // namespace
}  // namespace tarn
