// Checks of registry key paths and value names before they reach the system.
// The registry API takes counted names: a path longer than the count can hold wraps
// around and names a shorter key (at worst the root), so a command that deletes would
// delete the wrong key. Portable.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

inline constexpr size_t kMaxRegistryKeyComponent = 255;  // characters of one key name
inline constexpr size_t kMaxRegistryKeyPath = 32767;     // characters of a whole key path
inline constexpr size_t kMaxRegistryDepth = 512;         // levels of a key path
inline constexpr size_t kMaxRegistryValueName = 16383;   // characters of a value name

// The key path a registry command uses: the parameter `raw` through `expand` (path
// expansion), without its leading and trailing backslashes ("\Software\X\" names
// Software\X). Refused, with the reason: a path that is empty, longer or deeper than
// the registry allows, with an empty component or a component longer than allowed,
// and a path in which a component the author wrote expanded to nothing: with SUB
// empty, "Key\$SUB$" would name Key itself and "Key\$SUB$\X" the key Key\X.
struct TKeyPathCheck {
  std::string path;                    // usable path (valid when `problem` is empty)
  std::optional<std::string> problem;  // why the path is refused, to follow "the key path ..."
};
using TPathExpander = std::function<std::string(std::string_view)>;
TKeyPathCheck CheckRegistryKeyPath(std::string_view raw, const TPathExpander& expand);

// Why a value name must not be used (too long), or nullopt.
std::optional<std::string> CheckRegistryValueName(std::string_view name);

}  // namespace tarn
