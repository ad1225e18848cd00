// Variable store benchmark: substitution of a 4 KB text with 50 references in a
// store of 10,000 variables, GetVariable/SetVariable pairs, and lookups in
// stores of 100 and 100,000 variables side by side. Each figure is printed with
// a reference measured in the same run (a plain std::unordered_map lookup, a
// plain copy of the text), so ratios stay comparable across machines.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "variables/VariableManager.h"

using namespace tarn;
using Clock = std::chrono::steady_clock;

namespace {

volatile size_t g_sink;

template <class F>
double OpsPerSecond(size_t ops, F&& body) {
  auto t0 = Clock::now();
  body();
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return ops / s;
}

std::string Name(size_t i) { return "VARIABLE_" + std::to_string(i); }

void Fill(TVariableManager& s, std::unordered_map<std::string, std::string>& ref, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    std::string v = "value of variable " + std::to_string(i);
    s.SetValue(Name(i), v);
    ref[Name(i)] = v;
  }
}

// Lookups of existing names through the engine operation (lock, case-insensitive
// hash, copy of the value), and through a plain map with a copy of the value.
void Lookups(size_t storeSize, double* store, double* reference) {
  TVariableManager s(true);
  std::unordered_map<std::string, std::string> ref;
  Fill(s, ref, storeSize);
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(Name(rng() % storeSize));
  const size_t ops = 2000000;
  *store = OpsPerSecond(ops, [&] {
    size_t sum = 0;
    for (size_t i = 0; i < ops; ++i) sum += s.GetVariable(keys[i & 4095]).size();
    g_sink = sum;
  });
  *reference = OpsPerSecond(ops, [&] {
    size_t sum = 0;
    for (size_t i = 0; i < ops; ++i) {
      std::string v = ref.find(keys[i & 4095])->second;  // the store returns a copy too
      sum += v.size();
    }
    g_sink = sum;
  });
}

}  // namespace

int main() {
  // 1. Substitution.
  TVariableManager s(true);
  std::unordered_map<std::string, std::string> ref;
  Fill(s, ref, 10000);
  std::mt19937 rng(42);
  std::string text;
  const std::string filler = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
  for (int r = 0; r < 50; ++r) {
    text += filler.substr(0, 20 + rng() % 40);
    text += "$" + Name(rng() % 10000) + "$";
    if (r % 10 == 3) text += " 100$ off ";  // stray dollar signs
  }
  while (text.size() < 4096) text += filler;
  text.resize(4096);
  size_t refs = 0;
  for (size_t p = text.find("$VARIABLE_"); p != std::string::npos; p = text.find("$VARIABLE_", p + 1)) ++refs;

  const size_t expansions = 20000;
  double expandRate = OpsPerSecond(expansions, [&] {
    size_t sum = 0;
    for (size_t i = 0; i < expansions; ++i) sum += s.Expand(text).size();
    g_sink = sum;
  });
  double copyRate = OpsPerSecond(expansions * 10, [&] {
    size_t sum = 0;
    for (size_t i = 0; i < expansions * 10; ++i) {
      std::string c(text);
      sum += c.size();
    }
    g_sink = sum;
  });
  std::printf("Expand: 4096-byte text, %zu references, 10,000 variables\n", refs);
  std::printf("  %12.0f expansions/s  (%.1f MB/s of input; plain copy of the text %.0f/s, ratio %.1f)\n", expandRate,
              expandRate * 4096 / 1e6, copyRate, copyRate / expandRate);

  // 2. GetVariable/SetVariable pairs.
  const size_t pairs = 1000000;
  std::vector<std::string> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(Name(rng() % 10000));
  double pairRate = OpsPerSecond(pairs, [&] {
    for (size_t i = 0; i < pairs; ++i) {
      const std::string& k = keys[i & 4095];
      std::string v = s.GetVariable(k);
      v.back() ^= 1;
      s.SetVariable(k, std::move(v), "Set Variable Action");
    }
  });
  double pairRef = OpsPerSecond(pairs, [&] {
    for (size_t i = 0; i < pairs; ++i) {
      const std::string& k = keys[i & 4095];
      std::string v = ref.find(k)->second;
      v.back() ^= 1;
      ref[k] = std::move(v);
    }
  });
  std::printf("GetVariable/SetVariable: 1,000,000 pairs, 10,000 variables\n");
  std::printf("  %12.0f pairs/s  (plain unordered_map %.0f/s, ratio %.2f)\n", pairRate, pairRef, pairRef / pairRate);

  // 3. Lookup scaling.
  double small, smallRef, large, largeRef;
  Lookups(100, &small, &smallRef);
  Lookups(100000, &large, &largeRef);
  std::printf("GetVariable lookups:      100 variables      100,000 variables   ratio\n");
  std::printf("  store            %12.0f/s  %14.0f/s      %.2f\n", small, large, small / large);
  std::printf("  plain map        %12.0f/s  %14.0f/s      %.2f\n", smallRef, largeRef, smallRef / largeRef);
  return 0;
}
