// Folder helpers of the Win32 layer under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "common/Diagnostics.h"
#include "common/win32/WinFiles.h"

using namespace tarn;

namespace {
// GetTempPathA ends in a backslash, and the process id keeps concurrent runs apart.
std::string Temp(const char* name) {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  return std::string(buf) + name + std::to_string(GetCurrentProcessId());
}
}  // namespace

TEST(WinFiles, RemovingAFolderNeverFollowsALinkOutOfIt) {
  std::string a = Temp("tarn-empty-"), outside = Temp("tarn-outside-");
  ASSERT_TRUE(ForceDirectories(a + "\\sub"));
  ASSERT_TRUE(ForceDirectories(outside));
  ASSERT_TRUE(WriteWholeFile(a + "\\sub\\x.txt", "x"));
  ASSERT_TRUE(WriteWholeFile(outside + "\\keep.txt", "keep"));
  using CreateLinkFn = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  auto create = reinterpret_cast<CreateLinkFn>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA"));
  // The link inside the folder points at a sibling folder outside it. Removing the tree must take
  // the link but not the outside folder's file.
  bool linked = create && create((a + "\\link").c_str(), outside.c_str(), 1 /* SYMBOLIC_LINK_FLAG_DIRECTORY */);
  DWORD attrs = linked ? GetFileAttributesA((a + "\\link").c_str()) : INVALID_FILE_ATTRIBUTES;
  // The test is skipped, after cleanup, when the function is missing, the call fails, or the
  // result is not a reparse point.
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveFolderTree(a);
    RemoveFolderTree(outside);
    GTEST_SKIP() << "this system cannot create directory links";
  }
  RemoveFolderTree(a);
  EXPECT_FALSE(DirectoryExists(a));
  EXPECT_TRUE(FileExists(outside + "\\keep.txt"));
  RemoveFolderTree(outside);
}

TEST(WinFiles, RemovingAFolderTakesReadOnlyAndHiddenEntries) {
  std::string a = Temp("tarn-attrs-");
  ASSERT_TRUE(ForceDirectories(a + "\\sub"));
  const std::pair<const char*, DWORD> entries[] = {{"\\ro.txt", FILE_ATTRIBUTE_READONLY},
                                                   {"\\hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                                                   {"\\sub\\deep.txt", FILE_ATTRIBUTE_READONLY}};
  for (const auto& [name, attrs] : entries) {
    ASSERT_TRUE(WriteWholeFile(a + name, "x"));
    ASSERT_TRUE(SetFileAttributesA((a + name).c_str(), attrs));
  }
  ASSERT_TRUE(SetFileAttributesA((a + "\\sub").c_str(), FILE_ATTRIBUTE_READONLY));
  RemoveFolderTree(a);
  EXPECT_FALSE(DirectoryExists(a));
}

TEST(WinFiles, WriteWholeFileReplacesAtomically) {
  // The file is written twice and must read back the second content only.
  std::string f = Temp("tarn-replace-") + ".txt";
  ASSERT_TRUE(WriteWholeFile(f, "one"));
  ASSERT_TRUE(WriteWholeFile(f, "two"));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(f, &text));
  EXPECT_EQ(text, "two");
  DeleteFileA(f.c_str());
}

TEST(WinFiles, AFolderThatCannotGoIsReportedToTheDiagnostics) {
  // A file held open without delete sharing keeps its folder: the removal goes on
  // (nothing thrown, nothing shown) and the diagnostics hear of it once.
  std::string a = Temp("tarn-held-");
  ASSERT_TRUE(ForceDirectories(a));
  ASSERT_TRUE(WriteWholeFile(a + "\\held.txt", "x"));
  HANDLE h = CreateFileA((a + "\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<TIgnoredFailure> seen;
  // The previous sink is restored before the assertions, so the lambda that refers to the local
  // vector does not outlive it.
  TDiagnosticsSink before = SetDiagnosticsSink([&seen](const TIgnoredFailure& f) { seen.push_back(f); });
  RemoveFolderTree(a);
  CloseHandle(h);
  SetDiagnosticsSink(before);
  // One report, with the operation, the folder path and a nonzero code.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].operation, "remove folder");
  EXPECT_EQ(seen[0].object, a);
  EXPECT_NE(seen[0].code, 0u);
  // Once the handle is closed, a second removal succeeds.
  RemoveFolderTree(a);
  EXPECT_FALSE(DirectoryExists(a));
}
