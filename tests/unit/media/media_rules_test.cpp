// Web media passwords, progress percentages and pinned block digests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/MediaRules.h"
#include "script/StringList.h"
#include "script/StubData.h"

using namespace tarn;

namespace {

// "ab": hex digits low first ("16", "26"), each character xor its position.
TEST(WebPasswords, UnscrambleTable) {
  struct Case {
    std::string stored;
    std::optional<std::string> plain;
  };
  const Case cases[] = {
      {"1705", std::string("ab")},
      {"17054", std::string("ab")},  // a last unpaired character is ignored
      {"", std::string()},
      {"1", std::string()},
      {"z{", std::nullopt},          // 'z', '{'^1 = 'z': not hexadecimal
      {"17z4", std::nullopt},  // second pair reads "x7",
  };
  // optional comparison: nullopt matches only nullopt, and a value matches only an equal string.
  for (const auto& c : cases) EXPECT_EQ(UnscramblePassword(c.stored), c.plain) << c.stored;
}

TEST(WebPasswords, ScrambleIsTheInverseForAnyText) {
  for (std::string p : {std::string("secret"), std::string("P@ss w0rd!"), std::string("\xE4\xF6\x01", 3),
                        std::string(300, 'q')}) {
    std::string stored = ScramblePassword(p);
    // Each input byte becomes two stored characters.
    EXPECT_EQ(stored.size(), 2 * p.size());
    EXPECT_EQ(UnscramblePassword(stored), p);
  }
}

TEST(WebPasswords, LookupFallsBackToOffline) {
  TStringList list;
  // Entries alternate name and value. The name lookup ignores case and a trailing backslash, and
  // unknown names fall back to the "offline" entry.
  for (const char* s : {"Disk1", "AAAA", "offline", "OOOO", "Disk2", ""}) list.Add(s);
  EXPECT_EQ(WebPasswordOf(list, "disk1\\"), "AAAA");
  EXPECT_EQ(WebPasswordOf(list, "Disk2"), "");   // present with an empty password: no fallback
  EXPECT_EQ(WebPasswordOf(list, "Disk9"), "OOOO");
  EXPECT_EQ(WebPasswordOf(list, "AAAA"), "OOOO");  // values are never names
  TStringList none;
  EXPECT_EQ(WebPasswordOf(none, "Disk1"), "");
}

TEST(Progress, Percentages) {
  struct Case {
    uint64_t done, total;
    int pct;
  };
  // The expected values fit one plus the whole-number percentage, capped at 100; a zero total
  // counts as done. The last pair checks that done times 100 does not overflow.
  const Case work[] = {{0, 0, 100}, {5, 0, 100}, {0, 100, 1}, {50, 100, 51}, {99, 100, 100},
                       {100, 100, 100}, {200, 100, 100}, {1, 3, 34}, {(1ull << 62), (1ull << 63), 51}};
  for (const auto& c : work) EXPECT_EQ(WorkPercentage(c.done, c.total), c.pct) << c.done << "/" << c.total;
  // Matches the work share before the i-th item: 2 of 3 gives WorkPercentage(1, 3) = 34, and 150
  // of 150 gives WorkPercentage(149, 150) = 100.
  EXPECT_EQ(ListPercentage(1, 3), 1);
  EXPECT_EQ(ListPercentage(2, 3), 34);
  EXPECT_EQ(ListPercentage(3, 3), 67);
  EXPECT_EQ(ListPercentage(1, 1), 1);
  EXPECT_EQ(ListPercentage(150, 150), 100);
  // Only the part after the last backslash is shown.
  EXPECT_EQ(ProgressLine("C:\\w\\BLK\\sub\\file.dll", 42), "file.dll, 42% complete");
}

TEST(PinnedDigests, ReadFromCompilerVariablesAndFiles) {
  TStubData stub;
  // Entries alternate variable name and value. The value is trimmed and lower-cased, and the block
  // name matches regardless of case or a trailing backslash.
  for (const char* s : {"TITLE", "x", "VOXLSHA256_Disk1", " ABCDEF ", "VOXLSHA256_OFFLINE", "00"})
    stub.CompilerVarList.Add(s);
  EXPECT_EQ(PinnedDigestOf(stub, "Disk1\\"), "abcdef");
  EXPECT_EQ(PinnedDigestOf(stub, "disk1"), "abcdef");
  EXPECT_EQ(PinnedDigestOf(stub, "Disk2\\"), "");
  EXPECT_EQ(DigestVariableName("Disk1\\"), "VOXLSHA256_Disk1");

  auto path = std::filesystem::temp_directory_path() / "tarn-media-sha-abc.bin";
  std::ofstream(path, std::ios::binary) << "abc";
  // The well-known SHA-256 of "abc"; a missing file gives an empty string.
  EXPECT_EQ(Sha256OfFile(path.string()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::filesystem::remove(path);
  EXPECT_EQ(Sha256OfFile(path.string()), "");
}

}  // namespace
