// The designed-text store: every control's text as designed, kept once per
// dialog and control so that each preparation expands it afresh with the then
// current variables, and its translation while a language is active.
//
// Keys are dialog name + "." + control name (the dialog name is the form's
// Hint, the design file name; the form itself uses the dialog name as control
// name). Variable expansion and the translation table come in through narrow
// interfaces: the store does not depend on the variable store or the language
// subsystem.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/Components.h"
#include "variables/Collections.h"

namespace tarn {

// The translation table of the active language (three parallel lists: dialog
// names, control names, texts).
class TTranslationSource {
 public:
  virtual ~TTranslationSource() = default;
  // True while a language is active (LANGUAGE names a language whose tables are loaded).
  virtual bool LanguageActive() const = 0;
  // The first row whose dialog and control names equal the arguments ignoring
  // case, or nullopt.
  virtual std::optional<std::string> FindTranslation(std::string_view dialog, std::string_view control) const = 0;
};

// Expansion of $NAME$ references, normally TVariableManager::ExpandParameter:
//   texts.SetExpander([&vm](std::string_view s) { return vm.ExpandParameter(s); });
using ExpandFn = std::function<std::string(std::string_view)>;

// The product suffix of dialog captions: " - Tarnwickdale" + the localisable " Wizard".
std::string CaptionSuffix(std::string_view wizardWord = " Wizard");
// The suffix rule: with the logo flag (VOXLLOGO exactly "TRUE") a caption that
// contains the suffix loses it; otherwise a caption without it gets it appended.
std::string ApplyCaptionSuffix(std::string caption, bool logoFlag, std::string_view wizardWord = " Wizard");

class TDesignedTexts {
 public:
  void SetTranslations(const TTranslationSource* t) { translations_ = t; }
  void SetExpander(ExpandFn fn) { expand_ = std::move(fn); }

  // Stores `text` under the key unless the key is already stored. With a
  // language active the stored text is the translation table's row when there
  // is one, else the designed text itself.
  void RememberText(std::string_view dialog, std::string_view control, std::string_view text);
  // The stored text, or the empty text.
  std::string RecallText(std::string_view dialog, std::string_view control) const;
  // The translation table's row text, or RecallText without a row.
  std::string TranslatedText(std::string_view dialog, std::string_view control) const;
  // Caption := expansion of the recalled text, when it differs. False when the
  // control has no Caption property.
  bool RefreshCaption(TComponent& control, std::string_view dialog) const;
  // The dialog's caption during preparation: remembered under the dialog name,
  // reset to the recalled text, then set to the expansion of the translated
  // (language active) or recalled text, then the suffix rule.
  void PrepareCaption(TForm& form, bool logoFlag, std::string_view wizardWord = " Wizard");

  bool LanguageActive() const { return translations_ && translations_->LanguageActive(); }
  std::string Expand(std::string_view text) const { return expand_ ? expand_(text) : std::string(text); }
  size_t Size() const { return store_.Count(); }
  void Clear() { store_.Clear(); }

 private:
  static std::string Key(std::string_view dialog, std::string_view control);
  const TTranslationSource* translations_ = nullptr;
  ExpandFn expand_;
  TStringHashTable store_;
};

}  // namespace tarn
