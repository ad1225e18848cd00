// Entry paths that must stay inside the target folder.
#include <gtest/gtest.h>

#include "Extractor.h"

namespace {

TEST(SafeComponents, AcceptsRelativePaths) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  } cases[] = {
      {"a", {"a"}},
      {"a/b/c.txt", {"a", "b", "c.txt"}},
      {"a\\b", {"a", "b"}},
      {"./a//b/", {"a", "b"}},
      {"a/./b", {"a", "b"}},
      {"..a/b..c", {"..a", "b..c"}},
      {"dir with space/x", {"dir with space", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(oru::SafeComponents(c.path), c.parts) << c.path;
}

TEST(SafeComponents, RefusesEscapes) {
  const char* refused[] = {
      "", ".", "./", "..", "../x", "a/../../x", "a/..", "a\\..\\..\\x", "/etc/passwd", "\\\\server\\share\\x",
      "//server/share", "\\x", "C:\\Windows\\x", "c:x", "C:", "z:/x",
#ifdef _WIN32
      "a/b:stream", "CON", "dir/nul.txt", "COM1", "lpt9.log", "name.", "name ", "a/.../b", "x\x01y", "a*b",
#endif
  };
  for (const char* p : refused) {
    try {
      oru::SafeComponents(p);
      ADD_FAILURE() << "accepted: " << p;
    } catch (const oru::OruError& e) {
      EXPECT_EQ(e.code(), oru::kErrUnsafePath) << p;
    }
  }
}

}  // namespace
