// Ordered list of text entries with whole-entry lookups that ignore ASCII case.
// A hashed list keeps an index of the first position of every entry, so lookups
// stay O(1) for scripts of many thousand lines.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarn {

class TStringList {
 public:
  explicit TStringList(bool hashed = false) : hashed_(hashed) {}

  void Add(std::string s);
  void Clear();
  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const std::string& operator[](size_t i) const { return items_[i]; }
  // Entry i, or empty text when i is out of range.
  std::string At(long long i) const;
  // Replaces entry i (keeps the hash index right).
  void Set(size_t i, std::string s);
  // First index of an entry equal to `s` ignoring ASCII case, or -1.
  long long IndexOf(std::string_view s) const;
  const std::vector<std::string>& Items() const { return items_; }
  bool Hashed() const { return hashed_; }

 private:
  static std::string Key(std::string_view s);
  void Reindex();
  bool hashed_;
  std::vector<std::string> items_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace tarn
