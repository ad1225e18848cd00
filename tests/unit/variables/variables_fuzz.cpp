// Fuzz target: substitution (with self-referencing and doubling values), path
// expansion, the evaluator and the comma-text round trip on arbitrary input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "variables/VariableManager.h"
#include "variables/mEval.h"

using namespace tarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  TVariableManager s(false);
  s.SetExpandLimits({2000, 1 << 16});
  s.SetValue("A", "$A$x");
  s.SetValue("B", "$C$$C$");
  s.SetValue("C", "$B$");
  s.SetValue("D", in.substr(0, 16));
  (void)s.Expand(in);
  (void)s.ExpandQuoted(in);
  (void)s.ExpandPath(in);
  (void)Evaluate(in);
  (void)IsValidExpression(in);
  (void)TVariableManager::ReferenceName(in);
  (void)NewlineMarkerToText(in);

  // Comma text: any list of items survives the round trip.
  std::vector<std::string> items;
  for (size_t i = 0; i < in.size();) {
    size_t n = static_cast<unsigned char>(in[i]) % 8;
    items.push_back(in.substr(i + 1, n));
    i += n + 1;
  }
  if (FromCommaText(ToCommaText(items)) != items && !(items.size() == 1 && items[0].empty())) __builtin_trap();
  return 0;
}
