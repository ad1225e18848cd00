/*
 * Parses an edit mask into one slot per display position and keeps the editing state of a mask
 * edit over those slots. ParseEditMask turns the mask text into a TEditMask. TMaskEdit holds a
 * cell and a filled flag per slot; TypeChar, Backspace, DeleteChar, Clear and SetValue change only
 * those, and DisplayText and Value read them back. Takes is the one test of whether a slot accepts
 * a character, shared by typing and SetValue. With no slots, every call works on the plain string
 * instead.
 */
#include "dialogs/EditMask.h"

#include <algorithm>

#include "platform/TextFiles.h"

namespace tarn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII letters are decided directly and other ASCII bytes are never letters; a byte at or above
// 0x80 counts as a letter when the locale's upper and lower case of that single byte differ.
bool IsLetter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (static_cast<unsigned char>(c) < 0x80) return false;
  std::string_view one(&c, 1);
  return LocaleUpperCase(one) != LocaleLowerCase(one);
}

// Maps the one byte through the locale case mapping and keeps the first character of the mapped
// text.
char ToCase(char c, TMaskCase mode) {
  std::string_view one(&c, 1);
  if (mode == TMaskCase::Upper) return LocaleUpperCase(one)[0];
  if (mode == TMaskCase::Lower) return LocaleLowerCase(one)[0];
  return c;
}

}  // namespace

TEditMask ParseEditMask(std::string_view mask) {
  TEditMask m;
  TMaskCase mode = TMaskCase::None;
  size_t i = 0;
  // An input slot takes the case mode in force when it is read, so '>' affects only the positions
  // after it.
  auto input = [&](TMaskSlotKind kind, bool required) { m.slots.push_back({kind, required, mode, 0}); };
  auto literal = [&](char c) { m.slots.push_back({TMaskSlotKind::Literal, false, TMaskCase::None, c}); };
  // The mask proper ends at the first ';' or at the end; i is left on that ';' for the field
  // parsing below.
  for (; i < mask.size() && mask[i] != ';'; ++i) {
    char c = mask[i];
    switch (c) {
      case '0': input(TMaskSlotKind::Digit, true); break;
      case '9': input(TMaskSlotKind::Digit, false); break;
      case '#': input(TMaskSlotKind::DigitOrSign, false); break;
      case 'L': input(TMaskSlotKind::Letter, true); break;
      case 'l': input(TMaskSlotKind::Letter, false); break;
      case 'A': input(TMaskSlotKind::Alphanumeric, true); break;
      case 'a': input(TMaskSlotKind::Alphanumeric, false); break;
      case 'C': input(TMaskSlotKind::Any, true); break;
      case 'c': input(TMaskSlotKind::Any, false); break;
      case '!': m.leadingBlanks = true; break;
      case '>': mode = TMaskCase::Upper; break;
      case '<':
        // '<>' is read as one token that turns conversion off, so it is tested before a lone '<'
        // would switch to lower case.
        if (i + 1 < mask.size() && mask[i + 1] == '>') {
          mode = TMaskCase::None;
          ++i;
        } else {
          mode = TMaskCase::Lower;
        }
        break;
      case '\\':
        // A trailing backslash with nothing after it adds no slot.
        if (i + 1 < mask.size()) literal(mask[++i]);
        break;
      case '_': literal(' '); break;
      default: literal(c);
    }
  }
  // Example '00000;0;_': i stops at 5 and field is 6. The scan stops at 7, mask[6] is '0' so
  // literals are not saved, and mask[8] '_' becomes the blank. An empty second field (';;') leaves
  // saveLiterals true.
  if (i < mask.size()) {  // the field that says whether literals are saved
    size_t field = ++i;
    while (i < mask.size() && mask[i] != ';') ++i;
    if (i > field && mask[field] == '0') m.saveLiterals = false;
    if (i + 1 < mask.size()) m.blank = mask[i + 1];
  }
  return m;
}

// cells_ and filled_ are sized to the slots once; an empty cell holds ' ' until it is filled.
TMaskEdit::TMaskEdit(TEditMask mask)
    : mask_(std::move(mask)), cells_(mask_.slots.size(), ' '), filled_(mask_.slots.size(), false) {}

// Converts to the slot's case before testing, so under '>' a typed 'a' is checked and stored as
// 'A'; *c changes only on success. Any accepts every byte at or above 0x20, bytes above 0x7F
// included.
bool TMaskEdit::Takes(size_t slot, char* c) const {
  const TMaskSlot& s = mask_.slots[slot];
  char x = ToCase(*c, s.caseMode);
  bool ok = false;
  switch (s.kind) {
    case TMaskSlotKind::Literal: ok = false; break;
    case TMaskSlotKind::Digit: ok = IsDigit(x); break;
    case TMaskSlotKind::DigitOrSign: ok = IsDigit(x) || x == '+' || x == '-'; break;
    case TMaskSlotKind::Letter: ok = IsLetter(x); break;
    case TMaskSlotKind::Alphanumeric: ok = IsLetter(x) || IsDigit(x); break;
    case TMaskSlotKind::Any: ok = static_cast<unsigned char>(x) >= 0x20; break;
  }
  if (ok) *c = x;
  return ok;
}

std::string TMaskEdit::DisplayText() const {
  if (!Masked()) return plain_;
  std::string out;
  for (size_t p = 0; p < mask_.slots.size(); ++p) {
    const TMaskSlot& s = mask_.slots[p];
    // Literals always show; an input slot shows its cell only when filled, else the blank
    // character, so the text is exactly one character per slot.
    out += s.kind == TMaskSlotKind::Literal ? s.literal : filled_[p] ? cells_[p] : mask_.blank;
  }
  return out;
}

size_t TMaskEdit::FirstInputPosition() const {
  size_t p = 0;
  while (p < mask_.slots.size() && mask_.slots[p].kind == TMaskSlotKind::Literal) ++p;
  return p;
}

std::optional<size_t> TMaskEdit::TypeChar(size_t at, char c) {
  if (!Masked()) {
    at = std::min(at, plain_.size());
    plain_.insert(at, 1, c);
    return at + 1;
  }
  const size_t n = mask_.slots.size();
  auto isLiteral = [&](size_t p) { return mask_.slots[p].kind == TMaskSlotKind::Literal; };
  // Clamping to n lets a caret at the end fall through to nullopt.
  size_t p = std::min(at, n);
  // Walks the literals at the caret; when c equals one of them, the caret jumps past it and any
  // literals that follow, and nothing is stored. In '99/99' with the caret at 2, typing '/'
  // returns 3.
  for (; p < n && isLiteral(p); ++p)
    if (mask_.slots[p].literal == c) {
      ++p;
      while (p < n && isLiteral(p)) ++p;
      return p;
    }
  if (p >= n) return std::nullopt;
  char x = c;
  if (Takes(p, &x)) {
    cells_[p] = x;
    filled_[p] = true;
  } else if ((c == ' ' || c == mask_.blank) && !mask_.slots[p].required) {
    filled_[p] = false;
  } else {
    return std::nullopt;
  }
  ++p;
  while (p < n && isLiteral(p)) ++p;
  return p;
}

size_t TMaskEdit::Backspace(size_t at) {
  if (!Masked()) {
    if (at == 0 || at > plain_.size()) return std::min(at, plain_.size());
    plain_.erase(at - 1, 1);
    return at - 1;
  }
  // Scans backwards from just before the caret to the nearest input slot; with none before it the
  // caret stays.
  for (size_t p = std::min(at, mask_.slots.size()); p-- > 0;)
    if (mask_.slots[p].kind != TMaskSlotKind::Literal) {
      filled_[p] = false;
      return p;
    }
  return at;
}

size_t TMaskEdit::DeleteChar(size_t at) {
  if (!Masked()) {
    if (at < plain_.size()) plain_.erase(at, 1);
    return std::min(at, plain_.size());
  }
  // Only the first input slot at or after the caret is emptied; nothing shifts, unlike the
  // unmasked branch that erases.
  for (size_t p = at; p < mask_.slots.size(); ++p)
    if (mask_.slots[p].kind != TMaskSlotKind::Literal) {
      filled_[p] = false;
      break;
    }
  return at;
}

void TMaskEdit::Clear(size_t from, size_t to) {
  if (!Masked()) {
    // A `to` past the end is harmless because erase clamps the count to the string.
    if (from < plain_.size() && from < to) plain_.erase(from, to - from);
    return;
  }
  for (size_t p = from; p < to && p < filled_.size(); ++p) filled_[p] = false;
}

std::string TMaskEdit::Value() const {
  if (!Masked()) return plain_;
  // With no filled slot the value is empty even when literals would be saved.
  if (std::find(filled_.begin(), filled_.end(), true) == filled_.end()) return "";
  std::string v;
  for (size_t p = 0; p < mask_.slots.size(); ++p) {
    const TMaskSlot& s = mask_.slots[p];
    if (s.kind == TMaskSlotKind::Literal) {
      if (mask_.saveLiterals) v += s.literal;
    } else {
      v += filled_[p] ? cells_[p] : ' ';
    }
  }
  // An all-blank string becomes empty, since find_last_not_of then gives npos.
  size_t end = v.find_last_not_of(' ');
  v.erase(end == std::string::npos ? 0 : end + 1);
  if (mask_.leadingBlanks) v.erase(0, v.find_first_not_of(' '));
  return v;
}

void TMaskEdit::SetValue(std::string_view text) {
  if (!Masked()) {
    plain_ = std::string(text);
    return;
  }
  const size_t n = mask_.slots.size();
  // Cells keep their old characters, but a cell is shown or read only while its slot is filled.
  std::fill(filled_.begin(), filled_.end(), false);
  // Walks the slots and the text together, forwards or (with "!") backwards:
  // k-th step of either stands at index k, or at size - 1 - k.
  const bool back = mask_.leadingBlanks;
  auto slotAt = [&](size_t k) { return back ? n - 1 - k : k; };
  auto charAt = [&](size_t k) { return text[back ? text.size() - 1 - k : k]; };
  // The literal that comes next after step k, or 0.
  auto nextLiteral = [&](size_t k) -> char {
    for (; k < n; ++k)
      if (mask_.slots[slotAt(k)].kind == TMaskSlotKind::Literal) return mask_.slots[slotAt(k)].literal;
    return 0;
  };
  size_t t = 0;
  // Stops when either the slots or the text run out; leftover slots stay empty and leftover text
  // is dropped.
  for (size_t k = 0; k < n && t < text.size(); ++k) {
    const size_t p = slotAt(k);
    const TMaskSlot& s = mask_.slots[p];
    if (s.kind == TMaskSlotKind::Literal) {
      // A literal that does not match consumes nothing, so the text may leave literals out.
      if (charAt(t) == s.literal) ++t;
      continue;
    }
    // Trace of '1/5/2024' in '99/99/0000': slot 0 takes '1'. Slot 1 meets '/', which equals the
    // next literal, so it breaks without consuming. The literal slot then consumes '/', and the
    // rest fill the same way.
    while (t < text.size()) {
      char x = charAt(t);
      if (Takes(p, &x)) {
        cells_[p] = x;
        filled_[p] = true;
        ++t;
        break;
      }
      if (x == ' ' || x == mask_.blank) {  // an empty position
        ++t;
        break;
      }
      // A short field: its separator came early and the optional position stays empty.
      if (!s.required && x == nextLiteral(k + 1)) break;
      ++t;                                  // a character no position here takes
    }
  }
}

// Optional and literal slots never block, so an unmasked control with no slots is always complete.
bool TMaskEdit::IsComplete() const {
  for (size_t p = 0; p < mask_.slots.size(); ++p)
    if (mask_.slots[p].required && !filled_[p]) return false;
  return true;
}

}  // namespace tarn
