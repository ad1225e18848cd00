// Edits of the installer package before it is installed: the queued installer
// properties, fresh component identifiers for a new instance, the target platform,
// the word count and the translated shortcut and file-type texts. The statements
// run through a small database interface: msi.dll behind it in the engine
// (installer/win32/MsiDatabase), a recording fake in the tests.
//
// SQL failures are not errors of the install (a statement that fails is skipped
// and the next one runs); each failed statement is reported to `log`.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

// One package opened for direct (in-place) editing.
class IPackageDatabase {
 public:
  virtual ~IPackageDatabase() = default;
  // Opens a view on `sql`, executes it with `params` as the parameter record (one
  // string field per "?"), closes it. False when any step failed.
  virtual bool Execute(const std::string& sql, const std::vector<std::string>& params) = 0;
  // Fetches every row of a one-column SELECT and writes field 1 back (update in
  // place) with the value `change` gives. False when the view failed.
  virtual bool UpdateStringColumn(const std::string& select,
                                  const std::function<std::string(const std::string&)>& change) = 0;
  virtual bool UpdateIntegerColumn(const std::string& select, const std::function<int(int)>& change) = 0;
  // Summary information (opened for updates, persisted by the setters).
  virtual std::string SummaryString(unsigned property) = 0;
  virtual bool SetSummaryString(unsigned property, const std::string& value) = 0;
  virtual bool SetSummaryInteger(unsigned property, int value) = 0;
  virtual bool Commit() = 0;
};

// Opens a package for editing; null when it cannot be opened.
using TPackageOpener = std::function<std::unique_ptr<IPackageDatabase>(const std::string& path)>;
using TPackageLog = std::function<void(const std::string& failedStatement)>;

constexpr unsigned kSummaryTemplate = 7;
constexpr unsigned kSummaryRevision = 9;   // the package code
constexpr unsigned kSummaryWordCount = 15;

// The new-instance state of the run.
struct TInstanceState {
  bool newInstance = false;   // set by Transform Instance
  bool regenerated = false;   // component identifiers were replaced in this run
  std::string productGuid, revisionGuid;
  std::string newInstancePackage;  // the package edited for the new instance
};

// Writes the installer property queue into the package's Property table (values:
// "$NEWLINE$" back to CR LF, "'" written as "$QUOTE$"; INSERT then UPDATE, so the
// last value queued for a name wins). For a new instance, first fresh component
// identifiers (once per run) and, with the last queued entry, the new package code
// and product code. Empties the queue.
void WriteQueuedProperties(const std::string& package, std::vector<std::string>& names,
                           std::vector<std::string>& values, TInstanceState& instance,
                           const TPackageOpener& open, const std::function<std::string()>& newGuid,
                           const TPackageLog& log);
void RegenerateComponentIds(const std::string& package, const TPackageOpener& open,
                            const std::function<std::string()>& newGuid);
// "Win32" -> "Intel", "ia64" -> "Intel64", "x64" -> "x64" in the template's platform
// part; when that changed, bit 0x100 of every component's attributes is cleared
// (Win32) or set. A template without ";" is all platform part and is written back
// with a ";" and no languages ("x64;"). Returns whether the platform part changed.
bool RetargetPlatform(const std::string& package, const std::string& platform, const TPackageOpener& open);
void SetPackageWordCount(const std::string& package, const TPackageOpener& open);
// Triples (directory key, name, description) and (ProgId key, new ProgId,
// description), values passed as parameters (apostrophes are safe). Renaming a
// ProgId changes a primary key, which Windows Installer refuses: the statement
// runs in its place and its failure is logged.
void UpdateShortcutTexts(const std::string& package, const std::vector<std::string>& triples,
                         const TPackageOpener& open, const TPackageLog& log);
void UpdateProgIdTexts(const std::string& package, const std::vector<std::string>& triples,
                       const TPackageOpener& open, const TPackageLog& log);

}  // namespace tarn
