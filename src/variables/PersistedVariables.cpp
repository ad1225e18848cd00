/*
 * Keeps one process-wide, mutex-guarded list of names. A duplicate differing only in case (by
 * SameText) is ignored, and the first spelling and order stay.
 */
#include "variables/PersistedVariables.h"

#include "common/Strings.h"

namespace tarn {

// ---- persisted-variable list ------------------------------------------------------------

void TPersistedVariables::Add(const std::string& name) {
  std::lock_guard<std::mutex> g(lock_);
  // Linear scan, so each Add or Contains costs O(n).
  for (const auto& n : names_)
    if (SameText(n, name)) return;
  names_.push_back(name);
}

bool TPersistedVariables::Contains(std::string_view name) const {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& n : names_)
    if (SameText(n, name)) return true;
  return false;
}

std::vector<std::string> TPersistedVariables::Names() const {
  std::lock_guard<std::mutex> g(lock_);
  // Returns a copy taken under the lock, so callers iterate without holding it.
  return names_;
}

void TPersistedVariables::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  names_.clear();
}

TPersistedVariables& PersistedVariables() {
  // Function-local static, constructed on the first call.
  static TPersistedVariables list;
  return list;
}

}  // namespace tarn
