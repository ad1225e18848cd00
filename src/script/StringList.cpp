/*
 * Entries keep insertion order. A hashed list maps each upper-cased entry to its first position,
 * and an unhashed one scans with SameText.
 */
#include "script/StringList.h"

#include "common/Strings.h"

namespace tarn {

std::string TStringList::Key(std::string_view s) { return UpperCase(s); }

void TStringList::Add(std::string s) {
  // try_emplace keeps the earlier index for a duplicate, so IndexOf returns the first one.
  if (hashed_) index_.try_emplace(Key(s), items_.size());
  items_.push_back(std::move(s));
}

void TStringList::Clear() {
  items_.clear();
  index_.clear();
}

std::string TStringList::At(long long i) const {
  if (i < 0 || static_cast<unsigned long long>(i) >= items_.size()) return std::string();
  return items_[static_cast<size_t>(i)];
}

void TStringList::Set(size_t i, std::string s) {
  // at() throws for an index past the end. The whole index is rebuilt, because the replaced entry
  // may have been a first occurrence.
  items_.at(i) = std::move(s);
  if (hashed_) Reindex();
}

void TStringList::Reindex() {
  index_.clear();
  for (size_t i = 0; i < items_.size(); ++i) index_.try_emplace(Key(items_[i]), i);
}

long long TStringList::IndexOf(std::string_view s) const {
  if (hashed_) {
    auto it = index_.find(Key(s));
    return it == index_.end() ? -1 : static_cast<long long>(it->second);
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i], s)) return static_cast<long long>(i);
  return -1;
}

}  // namespace tarn
