/*
 * Loads dialog designs and their rules files into forms kept under an upper-cased key, and holds
 * one process-wide state with the data folder, the registry and the designed texts. A load reads
 * the design file within a size limit and builds the form through the factory. It then reads the
 * rules file, whose name is the design path with ".oruf" appended. Any design error is rethrown
 * with the design path in its message. Reloading a key replaces its form, and InitDialogs and
 * FreeDialogs empty the registry and the texts.
 */
#include "dialogs/DialogRegistry.h"

#include <cstdio>

#include "common/Strings.h"
#include "script/LauncherState.h"
#include "script/Translations.h"

namespace tarn {

// Reads the whole file in 64 KiB blocks and throws once the total would pass `limit`, so a file of
// exactly `limit` bytes is accepted. Open and read errors throw too, and the file is closed on
// every path.
std::string ReadDialogFile(const std::string& path, size_t limit, const char* what) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw TDesignError(std::string("cannot open the ") + what + " " + path);
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (data.size() + n > limit) {
      std::fclose(f);
      throw TDesignError(std::string("the ") + what + " " + path + " is larger than " + std::to_string(limit) +
                        " bytes");
    }
    data.append(buf, n);
  }
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw TDesignError(std::string("cannot read the ") + what + " " + path);
  return data;
}

std::vector<std::string> ParseRulesText(std::string_view text, const std::string& path) {
  // A NUL byte anywhere marks a binary file; otherwise the text is split into lines.
  if (text.find('\0') != std::string_view::npos)
    throw TDesignError("the dialog rules file " + path + " is not a text file");
  return SplitLines(text);
}

TDialogRegistry::TDialogRegistry(FormFactory factory) { SetFactory(std::move(factory)); }

void TDialogRegistry::SetFactory(FormFactory factory) {
  // An empty factory falls back to building the model form from the design root.
  if (factory) factory_ = std::move(factory);
  else factory_ = [](const TDesignComponent& root) -> std::unique_ptr<TForm> { return BuildModelForm(root); };
}

TForm& TDialogRegistry::LoadDialog(std::string_view key, const std::string& designPath) {
  const std::string rulesPath = designPath + ".oruf";
  std::unique_ptr<TForm> form;
  std::vector<std::string> rules;
  try {
    TDesignResource design = ReadDesignFile(ReadDialogFile(designPath, kMaxDesignFileBytes, "dialog design"));
    form = factory_(design.root);
    rules = ParseRulesText(ReadDialogFile(rulesPath, kMaxRulesFileBytes, "dialog rules file"), rulesPath);
  } catch (const TDesignError& e) {
    std::string msg = e.what();
    // Adds the design path only when the message lacks it, so messages that already name it are
    // not doubled.
    if (msg.find(designPath) == std::string::npos) msg = designPath + ": " + msg;
    throw TDesignError(msg);
  }
  if (!form) throw TDesignError(designPath + ": the dialog could not be created");
  form->SetRules(std::move(rules));
  form->SetProp("Hint", ExtractFileName(designPath));
  std::string upper = UpperCase(key);
  // Keys compare upper-cased, so "abc" and "ABC" share one entry. A reload assigns the new form
  // over the old one, and the unique_ptr destroys the earlier form.
  for (auto& e : entries_) {
    if (e.key == upper) {
      e.form = std::move(form);
      return *e.form;
    }
  }
  entries_.push_back({upper, std::move(form)});
  return *entries_.back().form;
}

TForm* TDialogRegistry::FindDialog(std::string_view key) const {
  std::string upper = UpperCase(key);
  for (const auto& e : entries_)
    if (e.key == upper) return e.form.get();
  return nullptr;
}

namespace {

// Designed texts translate through the setup's translation tables while the
// language LANGUAGE names is loaded.
class TLanguageTables final : public TTranslationSource {
 public:
  bool LanguageActive() const override {
    std::string current = Translations().CurrentLanguage();
    // Active only when a current language is set and equals, ignoring case, the language last
    // loaded.
    return !current.empty() && SameText(current, Translations().LastLoadedLanguage());
  }
  std::optional<std::string> FindTranslation(std::string_view dialog, std::string_view control) const override {
    return Translations().DesignedText(std::string(dialog), std::string(control), Launcher().Stub);
  }
};

struct DialogState {
  DialogState() { texts.SetTranslations(&tables); }
  std::string dataFolder;
  TDialogRegistry registry;
  TLanguageTables tables;
  TDesignedTexts texts;
};

DialogState& State() {
  // Function-local static built on first use; the texts point at the tables inside the same
  // object.
  static DialogState s;
  return s;
}

}  // namespace

void InitDialogs(const std::string& supportFolder) {
  State().dataFolder = IncludeTrailingBackslash(supportFolder);
  State().registry.Clear();
  State().texts.Clear();
}

const std::string& DialogDataFolder() { return State().dataFolder; }
TForm& LoadDialog(std::string_view key, const std::string& designPath) { return State().registry.LoadDialog(key, designPath); }
// The line-index overloads key dialogs by the line number as decimal text, the same key Display
// Dialog builds from its line.
TForm& LoadDialog(int lineIndex, const std::string& designPath) { return LoadDialog(std::to_string(lineIndex), designPath); }
TForm* FindDialog(std::string_view key) { return State().registry.FindDialog(key); }
TForm* FindDialog(int lineIndex) { return FindDialog(std::to_string(lineIndex)); }
TDialogRegistry& Dialogs() { return State().registry; }
TDesignedTexts& DesignedTextStore() { return State().texts; }

void FreeDialogs() {
  State().registry.Clear();
  State().texts.Clear();
}

}  // namespace tarn
