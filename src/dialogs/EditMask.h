// The edit-mask language of mask edit controls, and the editing model of a mask
// edit: which typed character a position takes, what the control shows, and the
// value it gives to its bound variable. The Win32 control feeds keys and caret
// positions in and shows DisplayText().
//
// A mask has up to three fields separated by ";": the mask proper, whether the
// literal characters are part of the value ("0": no; anything else or no field:
// yes) and the character that shows an empty position (default "_").
//
//   0  digit, required          9  digit, optional         #  digit, "+" or "-", optional
//   L  letter, required         l  letter, optional
//   A  letter or digit, req.    a  letter or digit, optional
//   C  any character, required  c  any character, optional
//   >  upper-case what follows  <  lower-case what follows  <>  no case conversion
//   \  the next character is a literal
//   !  optional positions are blanks at the start of the value instead of at its end
//   _  a literal blank; any other character is a literal shown as it is
//
// Letters are those the user locale's case mapping changes (LocaleUpperCase), so
// that "é" is one where the engine runs with a French locale; without a platform
// mapping, ASCII letters.
//
//   "!99/99/0000;1;_"  shows "__/__/____"; typing 1 2 3 1 2 0 2 4 gives "12/31/2024"
//   ">AAAAA-AAAAA-AAAAA;1;_"  a serial key, letters upper-cased as typed
//   "00000;0;_"  a zip code
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

enum class TMaskSlotKind { Literal, Digit, DigitOrSign, Letter, Alphanumeric, Any };
enum class TMaskCase { None, Upper, Lower };

struct TMaskSlot {  // one position of the text
  TMaskSlotKind kind = TMaskSlotKind::Literal;
  bool required = false;
  TMaskCase caseMode = TMaskCase::None;
  char literal = 0;  // Literal slots: the character shown
};

struct TEditMask {
  std::vector<TMaskSlot> slots;  // empty: no mask, the control is a plain edit
  bool saveLiterals = true;      // second field not "0"
  char blank = '_';              // third field's first character
  bool leadingBlanks = false;    // "!" in the mask
};

TEditMask ParseEditMask(std::string_view mask);

// The state of a mask edit: one cell for each slot. Positions are character
// positions in DisplayText() (a caret before position p stands at p).
class TMaskEdit {
 public:
  explicit TMaskEdit(std::string_view mask) : TMaskEdit(ParseEditMask(mask)) {}
  explicit TMaskEdit(TEditMask mask);

  const TEditMask& Mask() const { return mask_; }
  bool Masked() const { return !mask_.slots.empty(); }

  // The literals, and the blank character in every empty position.
  std::string DisplayText() const;
  // The first position that takes input (the text's length when there is none).
  size_t FirstInputPosition() const;

  // The user types `c` with the caret at `at`. Literal positions are skipped
  // forward, unless `c` is that literal: then the caret just passes it. The
  // character is converted to the position's case and refused when the position
  // does not take it; a blank is taken by an optional position (and leaves it
  // empty). Returns the new caret (after the next literals), or nullopt when the
  // character is refused; a refused character changes nothing.
  std::optional<size_t> TypeChar(size_t at, char c);
  // Backspace with the caret at `at`: the nearest input position before it is
  // emptied and the caret goes there (literals are passed over). Returns the caret.
  size_t Backspace(size_t at);
  // Delete key with the caret at `at`: the input position at or after it is
  // emptied; the caret stays. Returns the caret.
  size_t DeleteChar(size_t at);
  // Empties the input positions in [from, to) (a selection being deleted).
  void Clear(size_t from, size_t to);

  // The value for the bound variable: each position's character, an empty one as a
  // blank " ", literals only when the mask saves them; then the blanks at the end
  // are trimmed (at both ends with "!"). Nothing typed: empty, literals or not.
  // Unmasked: the text as set.
  std::string Value() const;
  // Fills the control from a value, as the bound variable sets it. Characters are
  // placed into the input positions in order (from the end with "!"); a character
  // that matches the literal of a literal position is passed with it; a blank or
  // the blank character leaves an input position empty; the next literal reached
  // early leaves an optional position empty ("1/5/2024" in "99/99/0000" fills
  // "1_/5_/2024"); any other character an input position does not take is
  // dropped. Positions left over stay empty. Unmasked: kept as it is.
  void SetValue(std::string_view text);
  // Every required position holds a character.
  bool IsComplete() const;

 private:
  bool Takes(size_t slot, char* c) const;  // converts *c to the slot's case
  TEditMask mask_;
  std::string cells_;         // one per slot: the character of a filled input position
  std::vector<bool> filled_;  // per slot: an input position holding a character
  std::string plain_;         // the text of an unmasked control
};

}  // namespace tarn
