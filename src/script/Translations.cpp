/*
 * Holds the process-wide translation state behind one mutex: the current and last loaded language
 * names, the key list, and the language, original and map tables read as line vectors.
 * ChangeLanguage reads every file outside the lock and moves the results in under it. Localize and
 * DesignedText look up a key's line position in the key list and add a slot offset to index the
 * language table. ChooseLanguages and PreselectLanguage derive the offered languages from file
 * names and pick the one to preselect.
 */
#include "script/Translations.h"

#include <exception>

#include "common/Strings.h"
#include "script/StubData.h"
#include "script/CommandTable.h"

namespace tarn {

namespace {
// A key counts as a localization variable key in the "VARSONLY" mode only when it contains both
// this marker and the end marker.
const char* const kVariableKeyStart = "PELLAMAR$";
const char* const kVariableKeyEnd = "$PELLAMAR";

// An unreadable file (nullopt) becomes an empty table rather than an error.
std::vector<std::string> Lines(const std::optional<std::string>& text) {
  return text ? SplitLines(*text) : std::vector<std::string>();
}
}  // namespace

// Starting through Reset sets lastLoaded_ to kNoLanguageLoaded, so the first real language always
// differs from it.
TTranslations::TTranslations() { Reset(); }

void TTranslations::Reset() {
  std::lock_guard<std::mutex> g(lock_);
  current_.clear();
  lastLoaded_ = kNoLanguageLoaded;
  keys_.Clear();
  language_.clear();
  original_.clear();
  map_.clear();
}

std::string TTranslations::CurrentLanguage() const {
  std::lock_guard<std::mutex> g(lock_);
  return current_;
}

void TTranslations::SetCurrentLanguage(const std::string& language) {
  std::lock_guard<std::mutex> g(lock_);
  current_ = language;
}

std::string TTranslations::LastLoadedLanguage() const {
  std::lock_guard<std::mutex> g(lock_);
  return lastLoaded_;
}

bool TTranslations::ChangeLanguage(const std::string& language, const std::string& keyListName,
                                   const TSupportFileReader& read,
                                   const std::function<void(const std::string&)>& loadBuiltinTexts) {
  {
    std::lock_guard<std::mutex> g(lock_);
    // lastLoaded_ is set before the files are read, so a failed load is not retried when the same
    // language is named again.
    if (language.empty() || language == lastLoaded_) return false;
    lastLoaded_ = language;
    current_ = language;
  }
  try {
    // The files are read without holding the lock, so a slow reader does not block lookups running
    // meanwhile.
    std::vector<std::string> map = Lines(read("translations.Map"));
    std::vector<std::string> lang = Lines(read("translations." + language));
    std::vector<std::string> original = Lines(read("translations.Original"));
    std::vector<std::string> keys = Lines(read(keyListName));
    std::optional<std::string> shared = read("shared.translations." + language);
    {
      std::lock_guard<std::mutex> g(lock_);
      map_ = std::move(map);
      language_ = std::move(lang);
      original_ = std::move(original);
      keys_.Clear();
      for (auto& k : keys) keys_.Add(std::move(k));
    }
    // Called after the lock is released, so the callback can call back into this object without
    // deadlocking on the non-recursive mutex.
    if (shared && loadBuiltinTexts) loadBuiltinTexts(*shared);
  } catch (const std::exception&) {
    std::lock_guard<std::mutex> g(lock_);
    // Clearing the current language makes Localize and DesignedText return their input unchanged.
    current_.clear();
  }
  return true;
}

std::string TTranslations::Localize(const std::string& text, const std::string& key, int slot,
                                    const TStubData& stub) const {
  std::string mode = stub.SubstituteCompilerVariables("#LOCMODE#");
  if (SameText(mode, "VARSONLY") &&
      (key.find(kVariableKeyStart) == std::string::npos || key.find(kVariableKeyEnd) == std::string::npos))
    return text;
  std::string translated;
  {
    std::lock_guard<std::mutex> g(lock_);
    // A negative slot is rejected here, before it is converted to size_t, where it would wrap to a
    // huge offset.
    if (current_.empty() || slot < 0) return text;
    long long position = keys_.IndexOf(key);
    if (position < 0) return text;
    // Example: a key at position 10 with slot 2 reads language_[12].
    size_t at = static_cast<size_t>(position) + static_cast<size_t>(slot);
    // An unknown language or a table shorter than the key list: nothing to translate with.
    if (at >= language_.size()) return text;
    // In "NEWONLY", a translation is used only while the caller's text still equals the original
    // at the same position; an edited text is kept.
    if (SameText(mode, "NEWONLY") && (at >= original_.size() || text != original_[at])) return text;
    translated = language_[at];
  }
  return stub.SubstituteCompilerVariables(translated);
}

std::optional<std::string> TTranslations::DesignedText(const std::string& dialog, const std::string& control,
                                                       const TStubData& stub) const {
  if (SameText(stub.SubstituteCompilerVariables("#LOCMODE#"), "VARSONLY")) return std::nullopt;
  std::string translated;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (current_.empty() || dialog.empty()) return std::nullopt;
    long long position = keys_.IndexOf(dialog + "." + control);
    if (position < 0) return std::nullopt;
    // A designed text always uses slot 1, the single line after its key.
    size_t at = static_cast<size_t>(position) + 1;
    if (at >= language_.size()) return std::nullopt;
    translated = language_[at];
  }
  return stub.SubstituteCompilerVariables(translated);
}

size_t TTranslations::KeyCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return keys_.Count();
}
size_t TTranslations::LanguageEntryCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return language_.size();
}
size_t TTranslations::OriginalEntryCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return original_.size();
}
size_t TTranslations::MapEntryCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return map_.size();
}

TTranslations& Translations() {
  // Allocated and never deleted, so no destructor runs at process exit.
  static TTranslations* t = new TTranslations;
  return *t;
}

void InstallLocalizer(const TStubData& stub) {
  // Only the pointer is captured, so the stub must outlive every later localized command.
  const TStubData* s = &stub;
  SetLocalizer([s](const std::string& text, const std::string& key, int slot) {
    return Translations().Localize(text, key, slot, *s);
  });
}

TLanguageChoice ChooseLanguages(const std::vector<std::string>& fileNames, const std::string& defaultLanguage) {
  TLanguageChoice c;
  for (const auto& name : fileNames) {
    if (SameText(name, "translations.Map") || SameText(name, "translations.Original")) continue;
    // Only the file's own name counts: a support folder under a path containing
    // "shared" (a user named so) must not hide every table.
    if (FindText(name, "shared") != std::string::npos) continue;
    if (!StartsWithText(name, "translations.")) continue;
    std::string ext = ExtractFileExt(name);
    // Example: "translations.German" gives ".German", which is stored as "German"; a bare dot is
    // dropped.
    if (ext.size() < 2) continue;
    if (!defaultLanguage.empty() && SameText(name, "translations." + defaultLanguage)) c.defaultPresent = true;
    c.names.push_back(ext.substr(1));
  }
  return c;
}

int PreselectLanguage(const std::vector<std::string>& names, const std::string& userLanguage,
                      const std::string& defaultLanguage) {
  if (names.empty()) return -1;
  // The user's language is tried before the default, and an empty name is skipped.
  for (const std::string& wanted : {userLanguage, defaultLanguage}) {
    if (wanted.empty()) continue;
    for (size_t i = 0; i < names.size(); ++i)
      if (SameText(names[i], wanted)) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace tarn
