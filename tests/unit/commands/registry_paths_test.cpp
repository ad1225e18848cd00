// Registry key paths and value names are checked before they reach the system:
// the counted names of the registry API wrap around, and a component that expanded
// to nothing shifts the path to another key.
#include <gtest/gtest.h>

#include <map>

#include "commands/RegistryPaths.h"

using namespace tarn;

namespace {

// Path expansion over a small variable table ($NAME$ references, pairs of
// backslashes made single as the engine's path expansion does).
std::string Expand(std::string_view text) {
  static const std::map<std::string, std::string> vars = {
      {"SUB", ""}, {"APP", "Example"}, {"BASE", "Software\\Example\\"}, {"SLASH", "\\"}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t close = text[i] == '$' ? text.find('$', i + 1) : std::string_view::npos;
    if (close != std::string_view::npos) {
      auto it = vars.find(std::string(text.substr(i + 1, close - i - 1)));
      if (it != vars.end()) {
        out += it->second;
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  std::string r;
  for (size_t i = 0; i < out.size(); ++i) {
    r += out[i];
    if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '\\') ++i;
  }
  return r;
}

struct PathCase {
  std::string raw;
  std::string path;     // the key used, when accepted
  std::string problem;  // part of the reason, when refused
};

class RegistryKeyPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(RegistryKeyPaths, AreUsedOrRefusedWithAReason) {
  const PathCase& c = GetParam();
  TKeyPathCheck r = CheckRegistryKeyPath(c.raw, Expand);
  if (c.problem.empty()) {
    EXPECT_FALSE(r.problem) << *r.problem;
    EXPECT_EQ(r.path, c.path);
  } else {
    ASSERT_TRUE(r.problem) << "accepted as " << r.path;
    EXPECT_NE(r.problem->find(c.problem), std::string::npos) << *r.problem;
  }
}

const std::string k255(255, 'k'), k256(256, 'k');

INSTANTIATE_TEST_SUITE_P(
    Table, RegistryKeyPaths,
    ::testing::Values(
        PathCase{"Software\\Example", "Software\\Example", ""},
        PathCase{"\\Software\\Example\\", "Software\\Example", ""},        // leading and written trailing
        PathCase{"Software\\$APP$\\Sub", "Software\\Example\\Sub", ""},
        PathCase{"$BASE$Sub", "Software\\Example\\Sub", ""},                // a value ending in a backslash
        PathCase{"$BASE$", "Software\\Example", ""},
        PathCase{"Software\\" + k255, "Software\\" + k255, ""},
        PathCase{"", "", "is empty"},
        PathCase{"\\\\", "", "is empty"},
        PathCase{"$SUB$\\", "", "is empty"},
        PathCase{"Software\\$SUB$", "", "\"$SUB$\" expanded to nothing"},  // would name Software
        PathCase{"Software\\$SUB$\\Run", "", "\"$SUB$\" expanded to nothing"},
        PathCase{"$SUB$\\Software", "", "\"$SUB$\" expanded to nothing"},
        PathCase{"Software\\$SLASH$", "", "expanded to nothing"},
        PathCase{"Software\\\\\\Example", "", "empty component"},  // three backslashes: one pair stays
        PathCase{"Software\\" + k256, "", "component of 256 characters"},
        PathCase{"Software\\TarnWipe" + std::string(65536 - 17, 'a'), "", "65536 characters long"}));

TEST(RegistryKeyPaths, LongPathsAreRefusedWhateverTheirComponents) {
  // 65,536 + k characters in components of 200: too long as a whole.
  for (size_t total : {32768u, 65536u, 65536u + 17u, 131072u}) {
    std::string raw = "Software";
    while (raw.size() < total) {
      raw += '\\';
      raw.append(std::min<size_t>(200, total - raw.size()), 'p');
    }
    raw.resize(total);
    if (raw.back() == '\\') raw.back() = 'p';
    TKeyPathCheck r = CheckRegistryKeyPath(raw, Expand);
    ASSERT_TRUE(r.problem) << total;
    EXPECT_NE(r.problem->find("characters long"), std::string::npos) << *r.problem;
  }
  std::string deep;
  for (int i = 0; i < 513; ++i) {
    if (i) deep += '\\';
    deep += 'd';
  }
  TKeyPathCheck r = CheckRegistryKeyPath(deep, Expand);
  ASSERT_TRUE(r.problem);
  EXPECT_NE(r.problem->find("512 levels"), std::string::npos);
  deep.resize(deep.size() - 2);  // 512 levels
  EXPECT_FALSE(CheckRegistryKeyPath(deep, Expand).problem);
}

TEST(RegistryValueNames, AreLimitedTo16383Characters) {
  EXPECT_FALSE(CheckRegistryValueName(""));
  EXPECT_FALSE(CheckRegistryValueName(std::string(16383, 'v')));
  EXPECT_TRUE(CheckRegistryValueName(std::string(16384, 'v')));
  EXPECT_TRUE(CheckRegistryValueName(std::string(65536 + 3, 'v')));
}

}  // namespace
