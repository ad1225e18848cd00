// The variables a script marked for keeping across runs ("Set Variable" with the
// persistence marker). Portable.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// ---- persisted-variable list ------------------------------------------------------------

// Names of the variables the script marked for keeping across runs. The engine
// cache writes their names and current values and the bootstrap reads them back.
class TPersistedVariables {
 public:
  // Appends `name` unless it is already listed (compared ignoring case).
  void Add(const std::string& name);
  bool Contains(std::string_view name) const;
  std::vector<std::string> Names() const;  // in the order they were added
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> names_;
};

TPersistedVariables& PersistedVariables();

}  // namespace tarn
