// Entry paths that must stay inside the target folder.
#include <gtest/gtest.h>

#include "Extractor.h"
#include "Text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Passes only on an OruError with kErrUnsafePath; a normal return counts as a failure.
void ExpectRefused(const char* path) {
  try {
    oru::SafeComponents(path);
    ADD_FAILURE() << "accepted: " << path;
  } catch (const oru::OruError& e) {
    EXPECT_EQ(e.code(), oru::kErrUnsafePath) << path;
  }
}

// Either slash separates components, and empty and "." components drop out, so "./a//b/" gives
// {"a", "b"}, while dots inside a name, as in "..a", stay.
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

// Any ".." component is refused even when it stays inside ("a/.."), as are empty, rooted, UNC and
// drive paths, drive-relative "c:x" included; the Windows build adds streams, device names,
// trailing dots or spaces, control characters and wildcards.
TEST(SafeComponents, RefusesEscapes) {
  const char* refused[] = {
      "", ".", "./", "..", "../x", "a/../../x", "a/..", "a\\..\\..\\x", "/etc/passwd", "\\\\server\\share\\x",
      "//server/share", "\\x", "C:\\Windows\\x", "c:x", "C:", "z:/x",
#ifdef _WIN32
      "a/b:stream", "CON", "dir/nul.txt", "COM1", "lpt9.log", "name.", "name ", "a/.../b", "x\x01y", "a*b",
#endif
  };
  for (const char* p : refused) ExpectRefused(p);
}

}  // namespace

namespace {

// The part before the first dot, trailing spaces dropped, is compared in any case; COM and LPT
// take one further character, a digit as in COM1 or one of the listed superscripts, so "COM10", a
// character after the superscript, or "a.COM1" stay ordinary.
TEST(WindowsDeviceNames, SuperscriptDigitsAreDevicesToo) {
  const char* devices[] = {"CON", "nul.txt", "Aux", "COM1", "lpt9.log", "conout$", "NUL ", "com3 .txt",
                           "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "lpt\xC2\xB2", "Lpt\xC2\xB3",
                           "COM\xC2\xB9.txt", "com\xC2\xB2.tar.gz", "LPT\xC2\xB3 .log"};
  for (const char* d : devices) {
    std::u16string wide;
    ASSERT_TRUE(oru::Utf8ToUtf16(d, &wide)) << d;
    EXPECT_TRUE(oru::IsWindowsDeviceName(wide)) << d;
  }
  EXPECT_TRUE(oru::IsWindowsDeviceName(u"COM\u00B9"));
  EXPECT_TRUE(oru::IsWindowsDeviceName(u"lPt\u00B3.x"));
  const char* names[] = {"CONS", "xCON", "COM", "COM10", "COM\xC2\xB9x", "COM\xC2\xBC", "COM\xE2\x81\xB4",
                         "LPT\xC2\xB0", "COM\xC2\xB9\xC2\xB2", "a.COM1", "CON_", "com1x.txt"};
  for (const char* n : names) {
    std::u16string wide;
    ASSERT_TRUE(oru::Utf8ToUtf16(n, &wide)) << n;
    EXPECT_FALSE(oru::IsWindowsDeviceName(wide)) << n;
  }
}

#ifdef _WIN32
// The entry check of the Windows build, on names in the ANSI code page.
TEST(SafeComponents, RefusesSuperscriptDevicesInCodePage1252) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs the Western code page, not " << GetACP();
  // Single-byte forms of the superscripts must be refused by the entry check, also in a later path
  // component.
  const char* refused[] = {"COM\xB9", "com\xB2.txt", "dir/LPT\xB3.log", "Lpt\xB9", "COM\xB3 .x"};
  for (const char* p : refused) ExpectRefused(p);
  EXPECT_EQ(oru::SafeComponents("COM\xBC").size(), 1u);  // COM¼ is an ordinary name
}
#endif

}  // namespace
