// The component table, its derived rules and the component state file.
#include "installer/ComponentTable.h"

#include "platform/TextFiles.h"
#include "variables/PersistedVariables.h"
#include "platform/Wow64.h"
#include "common/Strings.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

std::string Key(std::string_view name) { return LocaleUpperCase(name); }

// Letters whose upper case the ASCII mapping and a code page's mapping disagree on.
constexpr const char* kCaseProbe = "\xE0\xE9\xF6\xFF\x9A";

int64_t SizeValue(const std::string& text) { return ParseInt64(Trim(text)).value_or(0); }

// Sums wrap around instead of overflowing (sizes come from files and scripts).
int64_t WrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

// ---- name lists ---------------------------------------------------------------------------------------

void TComponentTable::TNames::Add(std::string s) {
  keys.push_back(Key(s));
  items.push_back(std::move(s));
}

void TComponentTable::TNames::Clear() {
  items.clear();
  keys.clear();
}

long long TComponentTable::TNames::IndexOfKey(const std::string& key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return static_cast<long long>(i);
  return -1;
}

long long TComponentTable::TNames::IndexOf(std::string_view name) const { return IndexOfKey(Key(name)); }

void TComponentTable::TNames::RemoveFirst(std::string_view name) {
  long long i = IndexOf(name);
  if (i < 0) return;
  items.erase(items.begin() + i);
  keys.erase(keys.begin() + i);
}

// ---- the table ------------------------------------------------------------------------------------------

void TComponentTable::Reset() {
  names_.Clear();
  states_.clear();
  descriptions_.clear();
  deleted_.Clear();
  hidden_.Clear();
  fixed_.Clear();
  installed_ = 0;
}

void TComponentTable::SetSizeList(const std::vector<std::string>& pairs) {
  sizeNames_.Clear();
  sizeValues_.clear();
  for (size_t i = 0; i < pairs.size(); i += 2) AddSizePair(pairs[i], i + 1 < pairs.size() ? pairs[i + 1] : "");
}

void TComponentTable::AddSizePair(std::string name, std::string size) {
  sizeNames_.Add(std::move(name));
  sizeValues_.push_back(std::move(size));
}

long long TComponentTable::SizeIndex(std::string_view name) const {
  RefreshKeys();
  return sizeNames_.IndexOf(name);
}

void TComponentTable::RefreshKeys() const {
  std::string stamp = Key(kCaseProbe);
  if (stamp == keyStamp_) return;
  keyStamp_ = std::move(stamp);
  for (TNames* list : {&names_, &sizeNames_, &deleted_, &hidden_, &fixed_})
    for (size_t i = 0; i < list->items.size(); ++i) list->keys[i] = Key(list->items[i]);
}

void TComponentTable::Define(const std::string& name, const std::string& description, bool selected) {
  if (name == kStateListEnd) return;
  long long found = IndexOf(name);
  size_t index;
  if (found >= 0) {
    index = static_cast<size_t>(found);
    deleted_.RemoveFirst(name);
  } else {
    index = names_.items.size();
    names_.Add(name);
    states_.push_back(BoolText(selected));
  }
  if (descriptions_.size() <= index) descriptions_.resize(index + 1);
  descriptions_[index] = description;
  if (SizeIndex(name) < 0) AddSizePair(name, "0");
  if (states_[index].empty()) states_[index] = BoolText(selected);
}

long long TComponentTable::IndexOf(std::string_view name) const {
  RefreshKeys();
  return names_.IndexOf(name);
}

bool TComponentTable::State(std::string_view name) const {
  long long i = IndexOf(name);
  return i >= 0 && !IsDeleted(name) && IsTrue(states_[static_cast<size_t>(i)]);
}

void TComponentTable::SetState(std::string_view name, bool selected) {
  long long i = IndexOf(name);
  if (i >= 0) states_[static_cast<size_t>(i)] = BoolText(selected);
}

void TComponentTable::SetStateText(size_t index, std::string state) {
  if (index < states_.size()) states_[index] = std::move(state);
}

int64_t TComponentTable::Size(std::string_view name) const {
  long long i = SizeIndex(name);
  return i < 0 ? 0 : SizeValue(sizeValues_[static_cast<size_t>(i)]);
}

bool TComponentTable::SetSpace(std::string_view name, int64_t size) {
  if (!Exists(name)) return false;
  long long i = SizeIndex(name);
  if (i >= 0)
    sizeValues_[static_cast<size_t>(i)] = IntToStr(size);
  else
    AddSizePair(std::string(name), IntToStr(size));
  return true;
}

std::string TComponentTable::Description(std::string_view name) const {
  long long i = IndexOf(name);
  return i < 0 ? std::string() : DescriptionAt(static_cast<size_t>(i));
}

std::string TComponentTable::DescriptionAt(size_t index) const {
  return index < descriptions_.size() ? descriptions_[index] : std::string();
}

int64_t TComponentTable::SelectedSizeSum() const {
  RefreshKeys();
  int64_t sum = 0;
  for (size_t i = 0; i < names_.items.size(); ++i) {
    // A name loaded twice (an old version's data over this run's) counts once.
    if (names_.IndexOfKey(names_.keys[i]) != static_cast<long long>(i)) continue;
    if (!IsTrue(states_[i]) || deleted_.IndexOfKey(names_.keys[i]) >= 0) continue;
    sum = WrappingAdd(sum, Size(names_.items[i]));
  }
  return sum;
}

int64_t TComponentTable::TotalSelectedSize() const {
  return static_cast<int64_t>(static_cast<uint64_t>(SelectedSizeSum()) - static_cast<uint64_t>(installed_));
}

bool TComponentTable::IsDeleted(std::string_view name) const {
  RefreshKeys();
  return deleted_.IndexOf(name) >= 0;
}
bool TComponentTable::IsHidden(std::string_view name) const {
  RefreshKeys();
  return hidden_.IndexOf(name) >= 0;
}
bool TComponentTable::IsFixed(std::string_view name) const {
  RefreshKeys();
  return fixed_.IndexOf(name) >= 0;
}

bool TComponentTable::InTree(const TNames& list, std::string_view name) const {
  RefreshKeys();
  std::string key = Key(name);
  for (;;) {
    if (list.IndexOfKey(key) >= 0) return true;
    size_t cut = key.find_last_of('\\');
    if (cut == std::string::npos) return false;
    key.resize(cut);
  }
}

bool TComponentTable::IsHiddenInTree(std::string_view name) const { return InTree(hidden_, name); }
bool TComponentTable::IsFixedInTree(std::string_view name) const { return InTree(fixed_, name); }

void TComponentTable::Delete(const std::string& name) {
  if (Exists(name) && !IsDeleted(name)) deleted_.Add(name);
}

void TComponentTable::SetChoice(const std::string& name, bool userMayChoose) {
  RefreshKeys();
  if (userMayChoose)
    fixed_.RemoveFirst(name);
  else if (Exists(name) && !IsFixed(name))
    fixed_.Add(name);
}

void TComponentTable::SetVisibility(const std::string& name, bool visible) {
  RefreshKeys();
  if (visible)
    hidden_.RemoveFirst(name);
  else if (Exists(name) && !IsHidden(name))
    hidden_.Add(name);
}

std::vector<std::string> TComponentTable::SizeList() const {
  std::vector<std::string> out;
  out.reserve(sizeValues_.size() * 2);
  for (size_t i = 0; i < sizeValues_.size(); ++i) {
    out.push_back(sizeNames_.items[i]);
    out.push_back(sizeValues_[i]);
  }
  return out;
}

void TComponentTable::AppendLoaded(const std::vector<std::string>& names, const std::vector<std::string>& states,
                                   const std::vector<std::string>& deleted, const std::vector<std::string>& hidden,
                                   const std::vector<std::string>& fixed) {
  // States stay parallel to the names: a missing entry is empty (the next
  // Define Component of the name fills it), surplus entries are dropped.
  for (size_t i = 0; i < names.size(); ++i) {
    names_.Add(names[i]);
    states_.push_back(i < states.size() ? states[i] : std::string());
  }
  for (const auto& n : deleted) deleted_.Add(n);
  for (const auto& n : hidden) hidden_.Add(n);
  for (const auto& n : fixed) fixed_.Add(n);
}

void TComponentTable::ReplaceFlagLists(const std::vector<std::string>& deleted,
                                       const std::vector<std::string>& hidden,
                                       const std::vector<std::string>& fixed) {
  deleted_.Clear();
  hidden_.Clear();
  fixed_.Clear();
  for (const auto& n : deleted) deleted_.Add(n);
  for (const auto& n : hidden) hidden_.Add(n);
  for (const auto& n : fixed) fixed_.Add(n);
}

TComponentTable& ComponentTable() {
  static TComponentTable table;
  return table;
}

void ResetComponents() { ComponentTable().Reset(); }
void DefineComponent(const std::string& name, const std::string& description, bool selected) {
  ComponentTable().Define(name, description, selected);
}
bool ComponentExists(std::string_view name) { return ComponentTable().Exists(name); }
bool GetComponentState(std::string_view name) { return ComponentTable().State(name); }
void SetComponentState(std::string_view name, bool selected) { ComponentTable().SetState(name, selected); }
int64_t ComponentSize(std::string_view name) { return ComponentTable().Size(name); }
int64_t TotalSelectedSize() { return ComponentTable().TotalSelectedSize(); }
std::string ComponentDescription(std::string_view name) { return ComponentTable().Description(name); }
bool IsHiddenInTree(std::string_view name) { return ComponentTable().IsHiddenInTree(name); }
bool IsFixedInTree(std::string_view name) { return ComponentTable().IsFixedInTree(name); }

// ---- writing the state file -------------------------------------------------------------------------

namespace {

// One line of the file: a line break inside the text would shift every item
// after it, so CR LF, and a lone CR or LF, are written as the newline marker.
std::string FlatLine(std::string_view text) {
  std::string marked = TextToNewlineMarker(text);
  if (marked.find_first_of("\r\n") == std::string::npos) return marked;
  std::string out;
  for (char ch : marked) {
    if (ch == '\r' || ch == '\n')
      out += kNewlineMarker;
    else
      out += ch;
  }
  return out;
}

void PutLine(std::string& out, std::string_view text) {
  out += FlatLine(text);
  out += "\r\n";
}

// A list entry equal to the list end cannot be stored; it is left out.
void PutList(std::string& out, const std::vector<std::string>& list) {
  for (const auto& entry : list)
    if (FlatLine(entry) != kStateListEnd) PutLine(out, entry);
  PutLine(out, kStateListEnd);
}

void PutTrailer(std::string& out, const TStateFileExtras& extras) {
  for (const auto& [name, value] : extras.persisted) {
    PutLine(out, name);
    PutLine(out, value);
  }
  PutLine(out, kPlatformTrailer);
  PutLine(out, extras.platform);
  PutLine(out, kOverrideCacheTrailer);
  PutLine(out, extras.overrideCache);
}

}  // namespace

TStateFileExtras CurrentStateExtras(const TVariableManager& vars, const TPersistedVariables& persisted,
                                    const std::string& cacheLine) {
  TStateFileExtras x;
  x.targetDir = vars.GetVariable("TARGETDIR");
  x.allUsers = vars.GetVariable("ALLUSERS");
  x.startMenu = vars.GetVariable("STARTMENU");
  x.cacheLine = cacheLine;
  for (const auto& name : persisted.Names()) x.persisted.emplace_back(name, vars.GetVariable(name));
  x.platform = PlatformString();
  x.overrideCache = vars.GetVariable(kOverrideCacheTrailer);
  return x;
}

std::string ComponentStateText(const TComponentTable& table, const TStateFileExtras& extras) {
  std::string out;
  PutList(out, table.Names());
  PutList(out, table.States());
  PutList(out, table.Deleted());
  PutList(out, table.Hidden());
  PutList(out, table.Fixed());
  std::vector<std::string> sizes = table.SizeList();
  for (size_t i = 0; i + 1 < sizes.size(); i += 2) {
    if (FlatLine(sizes[i]) == kStateListEnd || FlatLine(sizes[i + 1]) == kStateListEnd) continue;
    PutLine(out, sizes[i]);
    PutLine(out, sizes[i + 1]);
  }
  PutLine(out, kStateListEnd);
  PutLine(out, extras.targetDir);
  PutLine(out, extras.allUsers);
  PutLine(out, extras.startMenu);
  PutLine(out, extras.cacheLine);
  PutTrailer(out, extras);
  return out;
}

std::optional<std::string> UpdatedComponentStateText(std::string_view oldText, const TStateFileExtras& extras) {
  std::vector<std::string> lines = SplitLines(oldText);
  size_t ends = 0, i = 0;
  for (; i < lines.size() && ends < 6; ++i)
    if (lines[i] == kStateListEnd) ++ends;
  if (ends < 6 || lines.size() - i < 4) return std::nullopt;
  std::string out;
  for (size_t k = 0; k < i + 4; ++k) {
    out += lines[k];
    out += "\r\n";
  }
  PutTrailer(out, extras);
  return out;
}

// ---- reading the state file ------------------------------------------------------------------------------

std::optional<TComponentStateFile> ParseComponentState(std::string_view text) {
  std::vector<std::string> lines = SplitLines(text);
  TComponentStateFile f;
  std::vector<std::string>* lists[] = {&f.names, &f.states, &f.deleted, &f.hidden, &f.fixed, &f.sizes};
  size_t i = 0;
  for (auto* list : lists) {
    for (;;) {
      if (i >= lines.size()) return std::nullopt;
      std::string& line = lines[i++];
      if (line == kStateListEnd) break;
      list->push_back(std::move(line));
    }
  }
  for (int k = 0; k < 3 && i < lines.size(); ++k) f.values.push_back(std::move(lines[i++]));
  if (f.values.size() == 3 && i < lines.size()) f.cacheLine = std::move(lines[i++]);
  for (; i < lines.size(); i += 2)
    f.pairs.emplace_back(std::move(lines[i]), i + 1 < lines.size() ? std::move(lines[i + 1]) : std::string());
  return f;
}

void ApplyComponentState(const TComponentStateFile& file, TLoadMode mode, bool skipSizes, TComponentTable& table,
                         TVariableManager& vars, TPersistedVariables& persisted, std::string* cachedDataFolder) {
  if (mode == TLoadMode::Normal) {
    table.AppendLoaded(file.names, file.states, file.deleted, file.hidden, file.fixed);
    if (!skipSizes)
      for (size_t i = 0; i < file.sizes.size(); i += 2)
        table.AddSizePair(file.sizes[i], i + 1 < file.sizes.size() ? file.sizes[i + 1] : std::string());
  } else {
    for (size_t i = 0; i < file.names.size() && i < file.states.size(); ++i) {
      long long index = table.IndexOf(file.names[i]);
      if (index >= 0) table.SetStateText(static_cast<size_t>(index), file.states[i]);
    }
    table.ReplaceFlagLists(file.deleted, file.hidden, file.fixed);
  }

  static const char* const kValueNames[] = {"TARGETDIR", "ALLUSERS", "STARTMENU"};
  for (size_t k = 0; k < file.values.size() && k < 3; ++k)
    vars.DefineVariable(kValueNames[k], file.values[k], kOriginLoadComponents);
  if (mode == TLoadMode::Normal && cachedDataFolder && file.cacheLine) *cachedDataFolder = *file.cacheLine;

  bool afterPlatform = false;
  for (const auto& [name, value] : file.pairs) {
    if (name == kPlatformTrailer) {
      SetPlatformString(value);
      afterPlatform = true;
      continue;
    }
    if (afterPlatform) {
      // The OVERRIDECACHE pair: a variable, never a persisted one.
      vars.DefineVariable(name, value, kOriginLoadComponents);
      afterPlatform = false;
      continue;
    }
    if (name.empty()) continue;
    persisted.Add(name);
    vars.DefineVariable(name, value, kOriginLoadComponents);
  }
}

// ---- files ------------------------------------------------------------------------------------------------

bool ReplaceStateFile(const std::string& path, const std::string& text) {
  // ITextFileSystem::Replace writes a temporary sibling and renames it over the
  // old file in one step (MoveFileExA with MOVEFILE_REPLACE_EXISTING on Windows,
  // rename natively): a crash leaves either the old or the new file, never none.
  return TextFileSystem().Replace(path, text);
}

bool SaveComponentState(const std::string& path, const std::string& cacheLine) {
  if (path.empty()) return false;
  return ReplaceStateFile(
      path, ComponentStateText(ComponentTable(), CurrentStateExtras(Variables(), PersistedVariables(), cacheLine)));
}

bool UpdateComponentState(const std::string& path) {
  if (path.empty()) return false;
  std::shared_ptr<void> hold = TextFileSystem().HoldForUpdate(path);  // read-modify-replace
  std::string old;
  if (TextFileSystem().Load(path, &old) != ITextFileSystem::TLoad::Loaded) return false;
  std::optional<std::string> text =
      UpdatedComponentStateText(old, CurrentStateExtras(Variables(), PersistedVariables(), std::string()));
  return text && ReplaceStateFile(path, *text);
}

bool LoadComponents(const std::string& path, TLoadMode mode, bool skipSizes, std::string* cachedDataFolder) {
  if (path.empty()) return false;
  std::string text;
  if (TextFileSystem().Load(path, &text) != ITextFileSystem::TLoad::Loaded) return false;
  std::optional<TComponentStateFile> file = ParseComponentState(text);
  if (!file) return false;
  ApplyComponentState(*file, mode, skipSizes, ComponentTable(), Variables(), PersistedVariables(), cachedDataFolder);
  return true;
}

}  // namespace tarn
