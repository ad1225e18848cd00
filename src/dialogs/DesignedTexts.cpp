/*
 * Keeps the first text seen for each dialog and control in a string hash table under a
 * "dialog.control" key, then hands it back raw, translated or expanded. RememberText has to run
 * for a key before RecallText or RefreshCaption can return anything but the empty text.
 * PrepareCaption runs that sequence for a form's own caption and then applies the caption suffix
 * rule.
 */
#include "dialogs/DesignedTexts.h"

namespace tarn {

std::string CaptionSuffix(std::string_view wizardWord) { return " - Tarnwickdale" + std::string(wizardWord); }

std::string ApplyCaptionSuffix(std::string caption, bool logoFlag, std::string_view wizardWord) {
  const std::string suffix = CaptionSuffix(wizardWord);
  size_t at = caption.find(suffix);
  // With the flag, every copy of the suffix is removed. Without it, the suffix is appended only
  // when none is present, so preparing a form again does not stack it.
  if (logoFlag) {
    while (at != std::string::npos) {
      caption.erase(at, suffix.size());
      // The search restarts at `at` because erasing shifted the rest of the text left. A copy that
      // directly followed the removed one now begins exactly there.
      at = caption.find(suffix, at);
    }
  } else if (at == std::string::npos) {
    caption += suffix;
  }
  return caption;
}

// For example, dialog "Setup" and control "Button1" give "Setup.Button1". The form's own caption
// is stored under "Setup.Setup".
std::string TDesignedTexts::Key(std::string_view dialog, std::string_view control) {
  std::string k(dialog);
  k += '.';
  k += control;
  return k;
}

void TDesignedTexts::RememberText(std::string_view dialog, std::string_view control, std::string_view text) {
  std::string key = Key(dialog, control);
  // The first text wins. Preparation overwrites captions with their expansion, so without this
  // check a later preparation would store the expanded text and lose the $NAME$ references.
  if (store_.Contains(key)) return;
  std::string stored(text);
  if (LanguageActive()) {
    // Without a translation row the designed text stays: storing an empty text
    // here would blank the control for the rest of the run.
    if (auto row = translations_->FindTranslation(dialog, control)) stored = *row;
  }
  store_.Set(key, std::move(stored));
}

std::string TDesignedTexts::RecallText(std::string_view dialog, std::string_view control) const {
  const std::string* v = store_.Find(Key(dialog, control));
  return v ? *v : std::string();
}

std::string TDesignedTexts::TranslatedText(std::string_view dialog, std::string_view control) const {
  if (translations_) {
    // This consults the table whenever a source is set, even with no language active. Callers such
    // as PrepareCaption check LanguageActive first.
    if (auto row = translations_->FindTranslation(dialog, control)) return *row;
  }
  return RecallText(dialog, control);
}

bool TDesignedTexts::RefreshCaption(TComponent& control, std::string_view dialog) const {
  auto current = control.GetProp("Caption");
  if (!current) return false;
  std::string t = Expand(RecallText(dialog, control.Name()));
  // An unchanged caption is not written again.
  if (*current != t) control.SetProp("Caption", t);
  return true;
}

void TDesignedTexts::PrepareCaption(TForm& form, bool logoFlag, std::string_view wizardWord) {
  std::string dialog = form.GetProp("Hint").value_or("");
  RememberText(dialog, dialog, form.GetProp("Caption").value_or(""));
  form.SetProp("Caption", RecallText(dialog, dialog));
  std::string text = LanguageActive() ? TranslatedText(dialog, dialog) : RecallText(dialog, dialog);
  form.SetProp("Caption", ApplyCaptionSuffix(Expand(text), logoFlag, wizardWord));
}

}  // namespace tarn
