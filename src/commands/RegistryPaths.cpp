/*
 * Validates a registry key path before use. The path is expanded and stripped of outer
 * backslashes. It is then refused for being empty, for its total length, for any written component
 * that expanded to nothing, for empty or overlong components, or for too many levels. The first
 * reason found is returned. Value names are checked for length only.
 */
#include "commands/RegistryPaths.h"

namespace tarn {

namespace {

std::string_view TrimBackslashes(std::string_view s) {
  while (!s.empty() && s.front() == '\\') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\\') s.remove_suffix(1);
  return s;
}

}  // namespace

TKeyPathCheck CheckRegistryKeyPath(std::string_view raw, const TPathExpander& expand) {
  TKeyPathCheck r;
  const std::string expanded = expand(raw);
  // The trimmed view points into `expanded`, which must outlive it until it is copied into r.path.
  std::string_view path = TrimBackslashes(expanded);
  if (path.empty()) {
    r.problem = "is empty after expansion, which would change the root key itself";
    return r;
  }
  if (path.size() > kMaxRegistryKeyPath) {
    r.problem = "is " + std::to_string(path.size()) + " characters long; the registry allows " +
                std::to_string(kMaxRegistryKeyPath);
    return r;
  }
  // Every component the author wrote must still be there after expansion: one that
  // expanded to nothing would silently shift the path to another key.
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find('\\', start);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view part = raw.substr(start, end - start);
    if (!part.empty() && TrimBackslashes(expand(part)).empty()) {
      r.problem = "has its component \"" + std::string(part) + "\" expanded to nothing";
      return r;
    }
    start = end + 1;
  }
  size_t depth = 0;
  // The `<=` makes the piece after the last backslash count too. Since the path is trimmed, a zero
  // length can only come from a doubled backslash: "A\\B" gives lengths 1, 0.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    size_t len = end - start;
    if (len == 0) {
      r.problem = "has an empty component";
      return r;
    }
    if (len > kMaxRegistryKeyComponent) {
      r.problem = "has a component of " + std::to_string(len) + " characters; the registry allows " +
                  std::to_string(kMaxRegistryKeyComponent);
      return r;
    }
    // Depth counts components, so "A\B" is 2 levels deep; exactly kMaxRegistryDepth levels is
    // accepted.
    if (++depth > kMaxRegistryDepth) {
      r.problem = "is more than " + std::to_string(kMaxRegistryDepth) + " levels deep";
      return r;
    }
    start = end + 1;
  }
  r.path = std::string(path);
  return r;
}

std::optional<std::string> CheckRegistryValueName(std::string_view name) {
  // A name of exactly kMaxRegistryValueName characters is accepted.
  if (name.size() <= kMaxRegistryValueName) return std::nullopt;
  return "the value name is " + std::to_string(name.size()) + " characters long; the registry allows " +
         std::to_string(kMaxRegistryValueName);
}

}  // namespace tarn
