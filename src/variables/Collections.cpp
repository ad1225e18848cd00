/*
 * Implements a string table whose key lookups ignore A-Z case. Entries live in a vector in
 * insertion order, and slots_ is an open-addressing index into that vector: a probe starts at the
 * hash masked to the power-of-two slot count and steps linearly. Set locates the key first; when
 * the key is new and the table would pass half full, it doubles the slot count and rebuilds the
 * index. Remove erases from the vector, which shifts later entry numbers, so it rebuilds the whole
 * index.
 */
#include "variables/Collections.h"

#include "common/Strings.h"

namespace tarn {

namespace {
// Only bytes 'A'..'Z' change, for example 'Q' (81) becomes 'q' (113); bytes above 127 are hashed
// as they are.
inline unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

uint32_t TStringHashTable::HashKey(std::string_view key) {
  uint32_t h = 2166136261u;
  for (unsigned char c : key) {
    h ^= FoldAscii(c);
    h *= 16777619u;
  }
  return h;
}

// The probe loop always ends because Set keeps at most half the slots filled, so an empty slot
// (-1) is always reached.
int32_t TStringHashTable::Locate(std::string_view key, uint32_t hash, size_t* slot) const {
  // Set on an empty table still grows, because (0 + 1) * 2 > 0, so slot 0 is never written here.
  if (slots_.empty()) {
    if (slot) *slot = 0;
    return -1;
  }
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (;;) {
    int32_t e = slots_[i];
    if (e < 0) {
      if (slot) *slot = i;
      return -1;
    }
    const Entry& en = entries_[static_cast<size_t>(e)];
    // The stored hash is compared first so that most colliding keys skip the text comparison.
    if (en.hash == hash && SameText(en.key, key)) {
      if (slot) *slot = i;
      return e;
    }
    i = (i + 1) & mask;
  }
}

// slotCount must be a power of two for the mask. Entries are re-placed in vector order, so probe
// chains match fresh inserts.
void TStringHashTable::Rehash(size_t slotCount) {
  slots_.assign(slotCount, -1);
  size_t mask = slotCount - 1;
  for (size_t e = 0; e < entries_.size(); ++e) {
    size_t i = entries_[e].hash & mask;
    while (slots_[i] >= 0) i = (i + 1) & mask;
    slots_[i] = static_cast<int32_t>(e);
  }
}

const std::string* TStringHashTable::Find(std::string_view key) const {
  int32_t e = Locate(key, HashKey(key), nullptr);
  return e < 0 ? nullptr : &entries_[static_cast<size_t>(e)].value;
}

std::string* TStringHashTable::Find(std::string_view key) {
  int32_t e = Locate(key, HashKey(key), nullptr);
  return e < 0 ? nullptr : &entries_[static_cast<size_t>(e)].value;
}

bool TStringHashTable::Set(std::string_view key, std::string value) {
  uint32_t h = HashKey(key);
  size_t slot = 0;
  int32_t e = Locate(key, h, &slot);
  if (e >= 0) {
    entries_[static_cast<size_t>(e)].value = std::move(value);
    return false;
  }
  // Keep the load factor at or below one half.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    // The entry is pushed before Rehash so the rebuild indexes it; `slot` is stale after resizing.
    // For example, 8 entries in 16 slots gives (8 + 1) * 2 = 18 > 16, so the table grows to 32
    // slots.
    entries_.push_back(Entry{std::string(key), std::move(value), h});
    Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    return true;
  }
  // The new entry's index is the vector size before the push.
  slots_[slot] = static_cast<int32_t>(entries_.size());
  entries_.push_back(Entry{std::string(key), std::move(value), h});
  return true;
}

bool TStringHashTable::Remove(std::string_view key) {
  int32_t e = Locate(key, HashKey(key), nullptr);
  if (e < 0) return false;
  // Erasing shifts every later entry down by one. Blanking a single slot would also break
  // linear-probe chains, so the index is rebuilt at the same size.
  entries_.erase(entries_.begin() + e);
  Rehash(slots_.size());
  return true;
}

// With slots_ empty, the next Set starts again at 16 slots.
void TStringHashTable::Clear() {
  entries_.clear();
  slots_.clear();
}

void TStringHashTable::ForEach(const std::function<void(const std::string&, const std::string&)>& fn) const {
  for (const Entry& e : entries_) fn(e.key, e.value);
}

std::vector<std::string> TStringHashTable::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const Entry& e : entries_) keys.push_back(e.key);
  return keys;
}

}  // namespace tarn
