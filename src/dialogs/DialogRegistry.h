// The dialog registry: one form per `Display Dialog` line, keyed by the line
// index, loaded at start-up and kept until shutdown.
//
// Entry points for the launcher (start-up step "Dialogs"):
//   InitDialogs(supportFolder);                       // once, before the first load
//   LoadDialog(lineIndex, supportFolder + param1 + ".dfm");   // per enabled line, in order
//   ... FindDialog(key) during the run ...
//   FreeDialogs();                                    // shutdown
// LoadDialog throws TDesignError (a std::runtime_error) with a message naming the
// file when the design or its rules file is missing, unreadable, too large or
// malformed; the launcher reports it as a start-up error. A failed load leaves
// the registry as it was.
//
// The registry builds forms through a factory: the portable model by default
// (BuildModelForm); the Win32 layer installs one that creates live dialogs.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/Components.h"
#include "dialogs/DesignStream.h"
#include "dialogs/DesignedTexts.h"

namespace tarn {

constexpr size_t kMaxDesignFileBytes = 64u << 20;  // far beyond any dialog design
constexpr size_t kMaxRulesFileBytes = 4u << 20;

// Reads a whole file, refusing one larger than `limit` (TDesignError).
std::string ReadDialogFile(const std::string& path, size_t limit, const char* what);
// Splits a rules file into lines (CR LF, LF or CR); NUL bytes are refused.
std::vector<std::string> ParseRulesText(std::string_view text, const std::string& path);

using FormFactory = std::function<std::unique_ptr<TForm>(const TDesignComponent& root)>;

class TDialogRegistry {
 public:
  explicit TDialogRegistry(FormFactory factory = {});

  // Loads the design at `designPath` and its rules file (designPath + ".oruf")
  // under the upper-cased key, replacing a form already stored under it. The
  // form's Hint becomes the design file name without folder (the dialog name).
  TForm& LoadDialog(std::string_view key, const std::string& designPath);
  TForm* FindDialog(std::string_view key) const;
  size_t Count() const { return entries_.size(); }
  const std::string& KeyAt(size_t i) const { return entries_[i].key; }
  TForm* FormAt(size_t i) const { return entries_[i].form.get(); }
  void Clear() { entries_.clear(); }
  void SetFactory(FormFactory factory);

 private:
  struct Entry {
    std::string key;
    std::unique_ptr<TForm> form;
  };
  FormFactory factory_;
  std::vector<Entry> entries_;
};

// ---- Process-wide dialog manager state (one per engine process)

// Initialisation: data folder := support folder (with a trailing backslash),
// empty registry, empty designed-text store.
void InitDialogs(const std::string& supportFolder);
// The data folder (support folder with a trailing backslash).
const std::string& DialogDataFolder();
// Key = decimal text of the `Display Dialog` line index.
TForm& LoadDialog(int lineIndex, const std::string& designPath);
TForm& LoadDialog(std::string_view key, const std::string& designPath);
TForm* FindDialog(std::string_view key);
TForm* FindDialog(int lineIndex);
TDialogRegistry& Dialogs();
TDesignedTexts& DesignedTextStore();
// Shutdown: every form, the registry and the designed-text store are cleared.
void FreeDialogs();

}  // namespace tarn
