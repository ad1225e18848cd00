// Collections: TStringHashTable, a string-to-string table whose keys are
// compared without regard to ASCII letter case.
//
// - Keys hash with A-Z folded to lower case; a match is confirmed with an
//   ASCII case-insensitive comparison. Lookups are O(1) on average.
// - A key keeps the spelling of its first insertion; a later Set under another
//   spelling replaces only the value.
// - Enumeration (ForEach, Keys) visits entries in insertion order.
// - The empty key is an ordinary key here; callers that must not store it
//   (the variable store) filter it themselves.
// - Not thread-safe: the owner serialises access (TVariableManager holds a lock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class TStringHashTable {
 public:
  TStringHashTable() = default;

  // The value stored under `key`, or nullptr. The pointer stays valid until the
  // next change of the table.
  const std::string* Find(std::string_view key) const;
  std::string* Find(std::string_view key);
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  // Stores or replaces. Returns true when the key was new.
  bool Set(std::string_view key, std::string value);

  // Removes the key; true when it was present. O(n): removal is rare.
  bool Remove(std::string_view key);

  void Clear();
  size_t Count() const { return entries_.size(); }

  // Calls fn(key, value) for every entry in insertion order. fn must not change the table.
  void ForEach(const std::function<void(const std::string& key, const std::string& value)>& fn) const;
  std::vector<std::string> Keys() const;

  // The hash used for keys (FNV-1a over ASCII-lower-cased bytes); exposed for tests.
  static uint32_t HashKey(std::string_view key);

 private:
  struct Entry {
    std::string key;
    std::string value;
    uint32_t hash;
  };
  // Index of the entry for `key` in entries_, or -1; `slot` receives the slot
  // where it was found or where it would be inserted.
  int32_t Locate(std::string_view key, uint32_t hash, size_t* slot) const;
  void Rehash(size_t slotCount);

  std::vector<Entry> entries_;  // insertion order
  std::vector<int32_t> slots_;  // open addressing, linear probing; -1 = empty; size is a power of two
};

}  // namespace tarn
