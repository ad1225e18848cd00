// Dialog rules: the lines of a design's ".oruf" file, applied to the form
// after preparation, release, every control event and progress refresh.
//
//   IF (Memo1.MaxLength = 2147483647)  THEN  RadioButton1.Enabled := True;
//
// The first four characters of a line are skipped unseen. The operator is
// " <> " when that text occurs in the rest, else " = ". The rest is cut into six
// fields, each ending at the first occurrence of its delimiter in what is left:
// source component ("."), source property (the operator), compared value
// (")  THEN  "), target component ("."), target property (" := "), new value
// (";"); anything after the ";" is ignored. A field whose delimiter is missing
// is empty and leaves the rest as it is; a line of four characters or fewer has
// only empty fields.
#pragma once
#include <string>
#include <string_view>

#include "dialogs/Components.h"

namespace tarn {

struct TRuleFields {
  bool notEqual = false;  // operator " <> "
  std::string sourceComponent, sourceProperty, comparedValue, targetComponent, targetProperty, newValue;
};

TRuleFields CutRule(std::string_view line);

// Applies every rule of `form.Rules()` once, in order. Compared and new values
// written as Component.Property that name an owned component and one of its
// published properties become that property's current text; other values stay
// as written (no variable substitution). A missing source reads as the empty
// text; a missing target or a text the target cannot take changes nothing.
// A target that already holds the new value is not assigned again. A call made
// while the rules of the same form are being evaluated (a live control's change
// handler fired by an assignment) returns at once.
void EvaluateRules(TForm& form);

}  // namespace tarn
