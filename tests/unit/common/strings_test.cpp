/*
 * Checks the string helpers: strict 32-bit integer parsing, file-name splitting on backslashes,
 * and splitting text into lines on CRLF or LF.
 */
#include "common/Strings.h"

#include <gtest/gtest.h>

using namespace tarn;

TEST(Strings, ParseIntRejectsMalformedAndOutOfRange) {
  // An optional sign is accepted. A leading blank, trailing text, a lone sign or any value past
  // 2147483647 gives nullopt.
  struct Case { const char* text; std::optional<int32_t> want; } cases[] = {
      {"0", 0}, {"-12", -12}, {"+7", 7}, {"2147483647", 2147483647},
      {"2147483648", std::nullopt}, {"", std::nullopt}, {" 1", std::nullopt},
      {"1x", std::nullopt}, {"-", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.want) << c.text;
}

TEST(Strings, FileNameParts) {
  // Only the final extension goes; a dot inside a folder name is left alone.
  EXPECT_EQ(StripFinalExtension("my.exe-setup.exe"), "my.exe-setup");
  EXPECT_EQ(StripFinalExtension("setup"), "setup");
  EXPECT_EQ(StripFinalExtension("a.b\\setup"), "a.b\\setup");
  EXPECT_EQ(ExtractFileName("C:\\x\\y.txt"), "y.txt");
  EXPECT_EQ(ExtractFilePath("C:\\x\\y.txt"), "C:\\x\\");
  EXPECT_EQ(ExtractFileExt("C:\\x.d\\y"), "");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\x"), "C:\\x\\");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\x\\"), "C:\\x\\");
}

TEST(Strings, SplitLinesKeepsEmptyLinesAndFinalUnendedLine) {
  // The expected lines are "a", "", "b" and "c".
  auto v = SplitLines("a\r\n\r\nb\nc");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1], "");
  EXPECT_EQ(v[3], "c");
}
