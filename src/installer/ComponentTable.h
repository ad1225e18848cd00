// ComponentTable: the product's user-selectable components and the component
// state file.
//
// The table holds seven lists: component names (a "\" in a name places the
// component under a parent in the feature tree), their states ("TRUE"/"FALSE",
// parallel to the names), their descriptions (parallel, may be shorter), the
// size list (pairs name, size in bytes), and the deleted, hidden and fixed
// lists. Names are compared ignoring letter case with the user locale's case
// mapping (LocaleUpperCase).
//
// The component state file is both the cache data file of the engine cache and
// the file of "Save/Load Feature Selections". ANSI text, CR LF lines:
//    1-6  names, states, deleted, hidden, fixed, size pairs; each list ends with "$"
//    7    TARGETDIR, ALLUSERS, STARTMENU (one line each)
//    8    the cache line (the data folder's short form; empty for a selections file)
//    9    name, value pairs of the persisted variables (CR LF in values as "$NEWLINE$")
//   10    "VOXL64WOW", the platform string
//   11    "OVERRIDECACHE", its value
//
// Only the script thread (and the dialogs running on it) touch the table; there
// is no lock.
//
// Callers:
//  - start-up: ComponentTable().SetSizeList(stub.ComponentSizeList.Items()) once,
//    then ResetComponents() and, before the script runs,
//    DefineComponent(kPredefinedComponent, "", true);
//  - bootstrap of a maintenance run (and a patch start): LoadComponents(cache
//    folder + base name + ".dat", TLoadMode::Normal, false, &cachedDataFolder),
//    then ComponentTable().SetInstalledSizeTotal(ComponentTable().SelectedSizeSum());
//    the old version's data of an upgrade: LoadComponents(file, Normal, true);
//  - engine cache: SaveComponentState(path, short form of the data folder, or ""
//    when it does not exist) after an installation, UpdateComponentState(path)
//    at the end of other runs;
//  - dialogs: the rules below, Names()/States() by index and SetStateText.
// File access goes through TextFileSystem() and name comparison through
// LocaleUpperCase (commands/DataCommands.h): in the engine the Windows versions
// of both should be installed before the bootstrap runs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

class TVariableManager;
class TPersistedVariables;

// Defined selected at the start of every run; never listed to the user.
inline constexpr const char* kPredefinedComponent = "VOXL-PREDEF-COMPONENT";
// Ends each of the six lists of the state file.
inline constexpr const char* kStateListEnd = "$";
// The two trailer pairs of the state file.
inline constexpr const char* kPlatformTrailer = "VOXL64WOW";
inline constexpr const char* kOverrideCacheTrailer = "OVERRIDECACHE";

class TComponentTable {
 public:
  // ResetComponents: empties names, states, descriptions, deleted, hidden and
  // fixed lists and sets the installed size total back to 0. The size list stays.
  void Reset();
  // Replaces the size list (the stub data's pairs name, size; a dangling last
  // name gets an empty size).
  void SetSizeList(const std::vector<std::string>& pairs);

  // DefineComponent. An existing component leaves the deleted list, takes the
  // new description and keeps its state (a state entry that is empty takes
  // `selected`); a new one is appended with `selected`. Either way the size
  // list gains (name, "0") when it has no pair for the name. The name "$" would
  // end a list of the state file early and is refused.
  void Define(const std::string& name, const std::string& description, bool selected);

  long long IndexOf(std::string_view name) const;  // first match, -1 when missing
  bool Exists(std::string_view name) const { return IndexOf(name) >= 0; }
  // Selected: exists, not deleted, state entry true (IsTrue).
  bool State(std::string_view name) const;
  // An existing component's state entry becomes "TRUE" or "FALSE".
  void SetState(std::string_view name, bool selected);
  // The size of the first pair whose name matches; 0 when there is none or the
  // size is not a whole number.
  int64_t Size(std::string_view name) const;
  // "Set Component Space": for an existing component, replaces the size of the
  // first matching pair or appends a pair. False when the component is missing.
  bool SetSpace(std::string_view name, int64_t size);
  // Appends a pair (name, size text) unconditionally.
  void AddSizePair(std::string name, std::string size);
  std::string Description(std::string_view name) const;

  // Sum of the sizes of the selected components (each name counted once).
  int64_t SelectedSizeSum() const;
  // SelectedSizeSum minus the installed size total; negative in a maintenance
  // run that deselects more than it adds.
  int64_t TotalSelectedSize() const;
  // Set by the bootstrap of a maintenance run to SelectedSizeSum() right after
  // the cache data file was loaded.
  int64_t InstalledSizeTotal() const { return installed_; }
  void SetInstalledSizeTotal(int64_t total) { installed_ = total; }

  // Direct membership (the component's own name only).
  bool IsDeleted(std::string_view name) const;
  bool IsHidden(std::string_view name) const;
  bool IsFixed(std::string_view name) const;
  // The name or any ancestor (cut at the last "\", repeatedly) is hidden / fixed.
  bool IsHiddenInTree(std::string_view name) const;
  bool IsFixedInTree(std::string_view name) const;

  // "Delete Component": an existing, not yet deleted component is appended to
  // the deleted list.
  void Delete(const std::string& name);
  // "Set Component Choice": true removes the first fixed entry of the name;
  // false appends an existing component not fixed itself.
  void SetChoice(const std::string& name, bool userMayChoose);
  // "Set Component Visibility": the same on the hidden list.
  void SetVisibility(const std::string& name, bool visible);

  // Read access (dialogs, the state file). States() is parallel to Names().
  const std::vector<std::string>& Names() const { return names_.items; }
  const std::vector<std::string>& States() const { return states_; }
  std::string DescriptionAt(size_t index) const;  // empty beyond the list
  const std::vector<std::string>& Deleted() const { return deleted_.items; }
  const std::vector<std::string>& Hidden() const { return hidden_.items; }
  const std::vector<std::string>& Fixed() const { return fixed_.items; }
  // The size list flattened into pairs name, size.
  std::vector<std::string> SizeList() const;

  // Used by the state file loader.
  void AppendLoaded(const std::vector<std::string>& names, const std::vector<std::string>& states,
                    const std::vector<std::string>& deleted, const std::vector<std::string>& hidden,
                    const std::vector<std::string>& fixed);
  void SetStateText(size_t index, std::string state);
  void ReplaceFlagLists(const std::vector<std::string>& deleted, const std::vector<std::string>& hidden,
                        const std::vector<std::string>& fixed);

 private:
  // Entries with their comparison keys (upper case by the user locale).
  struct TNames {
    std::vector<std::string> items, keys;
    void Add(std::string s);
    void Clear();
    long long IndexOf(std::string_view name) const;
    long long IndexOfKey(const std::string& key) const;
    void RemoveFirst(std::string_view name);
  };
  long long SizeIndex(std::string_view name) const;
  bool InTree(const TNames& list, std::string_view name) const;
  // The keys follow the case mapping in force: when it changed since they were
  // made (the Windows mapping installed after names were added), they are remade.
  void RefreshKeys() const;

  mutable std::string keyStamp_;
  mutable TNames names_;
  std::vector<std::string> states_;
  std::vector<std::string> descriptions_;
  mutable TNames sizeNames_;
  std::vector<std::string> sizeValues_;
  mutable TNames deleted_, hidden_, fixed_;
  int64_t installed_ = 0;
};

// The process-wide table.
TComponentTable& ComponentTable();

// ---- the operations on the process-wide table ----------------------------------------------

void ResetComponents();
void DefineComponent(const std::string& name, const std::string& description, bool selected);
bool ComponentExists(std::string_view name);
bool GetComponentState(std::string_view name);
void SetComponentState(std::string_view name, bool selected);
int64_t ComponentSize(std::string_view name);
int64_t TotalSelectedSize();
std::string ComponentDescription(std::string_view name);
bool IsHiddenInTree(std::string_view name);
bool IsFixedInTree(std::string_view name);

// ---- the state file ------------------------------------------------------------------------------

// What the file holds besides the table (items 7 to 11).
struct TStateFileExtras {
  std::string targetDir, allUsers, startMenu;
  std::string cacheLine;
  // Persisted variables in list order: name, current value (line breaks are
  // written as "$NEWLINE$").
  std::vector<std::pair<std::string, std::string>> persisted;
  std::string platform;       // PlatformString()
  std::string overrideCache;  // the value of OVERRIDECACHE
};

// The extras as they are now: TARGETDIR, ALLUSERS, STARTMENU and OVERRIDECACHE
// from `vars`, the names of `persisted` with their values from `vars`, the
// platform string, and `cacheLine` as given.
TStateFileExtras CurrentStateExtras(const TVariableManager& vars, const TPersistedVariables& persisted,
                                    const std::string& cacheLine);

// The full file text (CR LF after every line). Every line is kept free of line
// breaks: CR LF, and a lone CR or LF, inside an entry or value become "$NEWLINE$".
std::string ComponentStateText(const TComponentTable& table, const TStateFileExtras& extras);

// The update form: `oldText` up to and including its sixth "$" line and the four
// lines after it, then items 9 to 11 from `extras`. nullopt when `oldText` is not
// a complete state file up to item 8 (it is then left as it is).
std::optional<std::string> UpdatedComponentStateText(std::string_view oldText, const TStateFileExtras& extras);

// A state file read into its items.
struct TComponentStateFile {
  std::vector<std::string> names, states, deleted, hidden, fixed, sizes;
  std::vector<std::string> values;      // TARGETDIR, ALLUSERS, STARTMENU: as many as the file holds
  std::optional<std::string> cacheLine;
  std::vector<std::pair<std::string, std::string>> pairs;  // items 9 to 11, in file order
};
// nullopt when the text lacks one of the six "$" list ends (a truncated or
// foreign file).
std::optional<TComponentStateFile> ParseComponentState(std::string_view text);

enum class TLoadMode {
  Normal,     // the engine cache: lists appended to the table's, cache line kept
  Selection,  // "Load Feature Selections": states of known components, flag lists replaced
};

// Applies a read file:
//  - Normal: names, states, deleted, hidden and fixed lists are appended to the
//    table's (states kept parallel to the names), the sizes too unless skipSizes;
//    the cache line goes to *cachedDataFolder (when given and present).
//  - Selection: each loaded name that the table holds (ignoring case) takes its
//    loaded state; the deleted, hidden and fixed lists are replaced; names,
//    descriptions and sizes stay.
//  Both: TARGETDIR, ALLUSERS and STARTMENU are defined (origin "LoadComponents")
//  from the values the file holds; then the pairs: "VOXL64WOW" sets the platform
//  string and the pair after it is defined as a variable only; every other pair
//  is added to `persisted` and defined. Values keep their "$NEWLINE$" markers.
void ApplyComponentState(const TComponentStateFile& file, TLoadMode mode, bool skipSizes, TComponentTable& table,
                         TVariableManager& vars, TPersistedVariables& persisted,
                         std::string* cachedDataFolder = nullptr);

// File operations on the process-wide table, store (Variables()) and persisted
// list (PersistedVariables()), through the text-file access of the data commands
// (TextFileSystem(); the Win32 layer's must be installed before the bootstrap
// runs, so that paths are ANSI and replacing a file is one MoveFileExA).
//
// SaveComponentState: writes the full file, replacing an existing one in one
// step. `cacheLine` is the engine cache's line (the current data folder in its
// short form, or empty when that folder does not exist); pass "" for the
// selections file of "Save Feature Selections". False when it cannot be written.
bool SaveComponentState(const std::string& path, const std::string& cacheLine);
// UpdateComponentState: keeps items 1 to 8 of an existing file and rewrites the
// rest from the current values; the new content replaces the old file in one
// step, so the file is never missing. False (nothing changed) without a file,
// with an incomplete one, or when the replace fails.
bool UpdateComponentState(const std::string& path);
// LoadComponents: reads the file and applies it (ApplyComponentState). False,
// with nothing changed, when the file is missing, unreadable or not a state file.
bool LoadComponents(const std::string& path, TLoadMode mode, bool skipSizes,
                    std::string* cachedDataFolder = nullptr);

// Replaces the file at `path` with `text` atomically (temporary sibling, then one
// rename over the old file: MoveFileExA with MOVEFILE_REPLACE_EXISTING on Windows,
// rename natively). False on failure; the old file is then untouched.
bool ReplaceStateFile(const std::string& path, const std::string& text);

// ---- commands ----------------------------------------------------------------------------------

inline constexpr const char* kDefineComponentCommand = "Define Component";
inline constexpr const char* kDeleteComponentCommand = "Delete Component";
inline constexpr const char* kGetComponentStateCommand = "Get Component State";
inline constexpr const char* kSetComponentStateCommand = "Set Component State";
inline constexpr const char* kGetComponentSpaceCommand = "Get Component Space";
inline constexpr const char* kSetComponentSpaceCommand = "Set Component Space";
inline constexpr const char* kSetComponentChoiceCommand = "Set Component Choice";
inline constexpr const char* kSetComponentVisibilityCommand = "Set Component Visibility";
inline constexpr const char* kSaveFeatureSelectionsCommand = "Save Feature Selections";
inline constexpr const char* kLoadFeatureSelectionsCommand = "Load Feature Selections";

}  // namespace tarn
