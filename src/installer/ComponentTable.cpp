// The component table and its derived rules.
#include "installer/ComponentTable.h"

#include "platform/TextFiles.h"
#include "variables/PersistedVariables.h"
#include "platform/Wow64.h"
#include "common/Strings.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// Keys are the locale's upper case, so every lookup compares names case-insensitively under the
// current mapping.
std::string Key(std::string_view name) { return LocaleUpperCase(name); }

// Letters whose upper case the ASCII mapping and a code page's mapping disagree on.
constexpr const char* kCaseProbe = "\xE0\xE9\xF6\xFF\x9A";

// Text that does not parse as an integer counts as 0.
int64_t SizeValue(const std::string& text) { return ParseInt64(Trim(text)).value_or(0); }

// Sums wrap around instead of overflowing (sizes come from files and scripts).
int64_t WrappingAdd(int64_t a, int64_t b) {
  // Unsigned addition wraps modulo 2^64: INT64_MAX + 1 gives INT64_MIN instead of undefined
  // overflow.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

// ---- name lists ---------------------------------------------------------------------------------------

void TComponentTable::TNames::Add(std::string s) {
  // keys stays parallel to items: the same index always holds a name and its key.
  keys.push_back(Key(s));
  items.push_back(std::move(s));
}

void TComponentTable::TNames::Clear() {
  items.clear();
  keys.clear();
}

// A linear scan that returns the first match, so later duplicates are never found by key.
long long TComponentTable::TNames::IndexOfKey(const std::string& key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return static_cast<long long>(i);
  return -1;
}

long long TComponentTable::TNames::IndexOf(std::string_view name) const { return IndexOfKey(Key(name)); }

// Only the first matching entry is removed; later duplicates stay.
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
  // The size list and keyStamp_ are kept.
  installed_ = 0;
}

void TComponentTable::SetSizeList(const std::vector<std::string>& pairs) {
  sizeNames_.Clear();
  sizeValues_.clear();
  // With an odd count, the last name gets an empty size, which SizeValue reads as 0.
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

// Keys are cached under one case mapping; when the probe's upper case changes, the mapping has
// changed and every list's keys are recomputed. Lookups call this first, so no stale key is
// compared.
void TComponentTable::RefreshKeys() const {
  std::string stamp = Key(kCaseProbe);
  if (stamp == keyStamp_) return;
  keyStamp_ = std::move(stamp);
  for (TNames* list : {&names_, &sizeNames_, &deleted_, &hidden_, &fixed_})
    for (size_t i = 0; i < list->items.size(); ++i) list->keys[i] = Key(list->items[i]);
}

void TComponentTable::Define(const std::string& name, const std::string& description, bool selected) {
  // A component with the end marker's name could not be saved in the state file.
  if (name == kStateListEnd) return;
  long long found = IndexOf(name);
  size_t index;
  if (found >= 0) {
    index = static_cast<size_t>(found);
    // Defining a deleted component undeletes it and keeps its state.
    deleted_.RemoveFirst(name);
  } else {
    index = names_.items.size();
    names_.Add(name);
    states_.push_back(BoolText(selected));
  }
  // AppendLoaded adds names without descriptions, so this vector can be shorter than names_ and
  // grows on demand.
  if (descriptions_.size() <= index) descriptions_.resize(index + 1);
  descriptions_[index] = description;
  // Each defined component gets a size pair: "0" unless one exists, for example one copied for a
  // translated name.
  if (SizeIndex(name) < 0) AddSizePair(name, "0");
  // Fills a state left empty by AppendLoaded; any other loaded state wins over selected.
  if (states_[index].empty()) states_[index] = BoolText(selected);
}

long long TComponentTable::IndexOf(std::string_view name) const {
  RefreshKeys();
  return names_.IndexOf(name);
}

bool TComponentTable::State(std::string_view name) const {
  long long i = IndexOf(name);
  // A deleted component reads as unselected, though its state text is kept.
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
  // A missing size pair or unparsable text gives 0.
  return i < 0 ? 0 : SizeValue(sizeValues_[static_cast<size_t>(i)]);
}

bool TComponentTable::SetSpace(std::string_view name, int64_t size) {
  // Unknown components are refused; known ones get their pair updated or appended.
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
    // Size looks the name up, so it uses the first size pair for that name.
    sum = WrappingAdd(sum, Size(names_.items[i]));
  }
  return sum;
}

int64_t TComponentTable::TotalSelectedSize() const {
  // installed_ is subtracted with wraparound: a sum of 100 with 150 installed gives -50.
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

// Walks up the backslash-separated path: for A\B\C it checks A\B\C, then A\B, then A, and an entry
// for any ancestor counts.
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
  // A name is added only once, and only for a component that exists.
  if (Exists(name) && !IsDeleted(name)) deleted_.Add(name);
}

void TComponentTable::SetChoice(const std::string& name, bool userMayChoose) {
  RefreshKeys();
  // Allowing the choice removes only the first entry for the name; a name is added only if it
  // exists and is not already fixed.
  if (userMayChoose)
    fixed_.RemoveFirst(name);
  else if (Exists(name) && !IsFixed(name))
    fixed_.Add(name);
}

void TComponentTable::SetVisibility(const std::string& name, bool visible) {
  // Showing removes only the first entry; hiding adds a name only if it exists and is not already
  // hidden.
  RefreshKeys();
  if (visible)
    hidden_.RemoveFirst(name);
  else if (Exists(name) && !IsHidden(name))
    hidden_.Add(name);
}

std::vector<std::string> TComponentTable::SizeList() const {
  std::vector<std::string> out;
  // The output alternates name and value, the same pairs SetSizeList reads back.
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
    // Names are appended even when the table already holds them; lookups then find the first
    // entry.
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
  // The lists are replaced whole, unlike AppendLoaded, which adds to them.
  deleted_.Clear();
  hidden_.Clear();
  fixed_.Clear();
  for (const auto& n : deleted) deleted_.Add(n);
  for (const auto& n : hidden) hidden_.Add(n);
  for (const auto& n : fixed) fixed_.Add(n);
}

// A single table for the whole process, shared by the commands, the state file and the wrappers
// below.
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

}  // namespace tarn
