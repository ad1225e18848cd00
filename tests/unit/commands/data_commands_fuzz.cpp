// Fuzz target: the computations of the data commands on arbitrary text. Under
// UBSan this checks that Mathematics never reaches undefined arithmetic
// (overflow, shifts, MIN / -1) and that the splitting and replacing stay within
// their texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/DataCommands.h"

using namespace tarn;

namespace {
std::vector<std::string> Fields(const std::string& in) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t nl = in.find('\n', start);
    f.push_back(in.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  while (f.size() < 4) f.emplace_back();
  return f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> f = Fields(std::string(reinterpret_cast<const char*>(data), size));
  static TRandomState rng;
  (void)MathematicsResult(f[0], f[1], f[2], rng);
  for (int op : {0, 1, 2, 3, 4, 8, 9, 13, 15}) (void)MathematicsResult(f[0], f[1], std::to_string(op), rng);
  for (int mode = -1; mode <= 4; ++mode) {
    TParseResult r = ParseStringSplit(f[0], f[1], mode, (size & 1) != 0, (size & 2) != 0);
    if (r.left.size() > f[0].size() || r.right.size() > f[0].size()) __builtin_trap();
  }
  std::string replaced = ReplaceText(f[0], f[1], f[2], (size & 1) != 0, true);
  if (f[1].empty() && replaced != f[0]) __builtin_trap();
  for (int mode = -1; mode <= 7; ++mode) {
    std::string part = ExtractPathPart(f[3], mode);
    if (part.size() > f[3].size() + 1) __builtin_trap();
  }
  return 0;
}
