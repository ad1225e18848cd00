// oru.lib through its stdcall interface, loaded with LoadLibraryA like the engine does,
// on archives made by 7zz (make_fixtures.py).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OruApi.h"
#include "WinTestFiles.h"

namespace {

// These types must match the exported stdcall signatures exactly; the pointers come from
// GetProcAddress, so a mismatch in argument count or convention is not caught by the compiler.
typedef int(__stdcall* PasswordCb)(char*);
// Receives an entry path plus bytes done and total; returning 0 asks the library to cancel, which
// makes the extraction fail with 1006.
typedef int(__stdcall* ProgressCb)(const char*, uint64_t, uint64_t);
typedef int(__stdcall* ConfirmCb)(int, const char*);
// Only the int returned matters to these tests: the tests show answer 4 replaces the existing file
// and answer 1 keeps it.
typedef int(__stdcall* OverwriteCb)(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                    uint32_t, uint32_t);
// Returns a nonzero handle with the entry array and count filled in, or 0, after which
// GetLastArchiveError gives the code.
typedef intptr_t(__stdcall* OpenListFn)(const char*, int, PasswordCb, int, int, int, const char*, ORU_ENTRY**,
                                        int32_t*);
typedef int(__stdcall* CloseListFn)(intptr_t);
// Returns 1 when the extraction succeeds and 0 when it fails; the tests then read the code through
// GetLastArchiveError.
typedef int(__stdcall* ExtractFn)(const char*, int, const char*, const TSZW_TARGETFILES*, int, const char*, PasswordCb,
                                  ProgressCb, ConfirmCb, OverwriteCb);
typedef int(__stdcall* LastErrorFn)();

// The password the protected fixtures open with; the space is part of it.
const char* const kPassword = "Pa55 word";
// The five file entries of the fixtures, with backslash separators as the listing reports them;
// directories are not included.
const char* const kFiles[] = {"readme.txt", "docs\\guide.txt", "docs\\deep\\notes.txt", "data\\table.csv", "big.bin"};

std::string FileText(const std::string& name) {
  std::string s;
  char line[128];
  if (name == "big.bin") {
    for (int i = 0; i < 40000; ++i) {
      std::snprintf(line, sizeof(line), "%08d block of the big file\n", i);
      s += line;
    }
    return s;
  }
  for (int i = 0; i < 200; ++i) {
    std::snprintf(line, sizeof(line), "%s line %d\n", name.c_str(), i);
    s += line;
  }
  return s;
}

// Returns "<missing>" when the file cannot be opened, so a comparison with expected text fails
// visibly; binary mode keeps "\n" unchanged so the bytes compare directly with FileText.
std::string ReadAll(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// ASSERT_NE in a void helper returns only from this helper on failure; the calling test goes on.
void WriteAll(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The names in a folder, without "." and "..".
std::vector<std::string> Children(const std::string& folder) { return tarn::test::FilesIn(folder + "\\"); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The engine's password slot: handed out once, then empty.
std::string g_slot;
// Counts every call, including those that find the slot empty, so a count of 1 shows the library
// asked only once.
int g_password_calls = 0;
// strcpy assumes the library's buffer holds g_slot plus its terminator; returning 0 on an empty
// slot tells the library the callback has no password, and the password argument is then used if
// one was given.
int __stdcall SlotPassword(char* buffer) {
  ++g_password_calls;
  if (g_slot.empty()) return 0;
  std::strcpy(buffer, g_slot.c_str());
  g_slot.clear();
  return 1;
}

// Each (done, total) pair in call order, so the extraction test can check that done never goes
// down and ends at the sum of file sizes.
std::vector<std::pair<uint64_t, uint64_t>> g_progress;
// -1 never cancels; with 1 the first progress call returns 1 and the second returns 0, because the
// size 2 is then greater than 1.
int g_cancel_after = -1;
int __stdcall RecordProgress(const char* path, uint64_t done, uint64_t total) {
  g_progress.emplace_back(done, total);
  if (g_cancel_after >= 0 && int(g_progress.size()) > g_cancel_after) return 0;
  return 1;
}

// Accepts every confirmation the library asks for.
int __stdcall AlwaysOne(int, const char*) { return 1; }

// Starts at 4 so, unless a test changes it, an existing file is replaced.
int g_overwrite_answer = 4;
int g_overwrite_calls = 0;
int __stdcall AnswerOverwrite(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                              uint32_t, uint32_t) {
  ++g_overwrite_calls;
  return g_overwrite_answer;
}

// The library is loaded once per suite and the function pointers are shared by all tests; each
// test extracts into its own temporary folder named after the test, removed before and after it.
class OruDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryA("oru.lib");
    ASSERT_NE(module_, nullptr) << GetLastError();
    open_ = reinterpret_cast<OpenListFn>(GetProcAddress(module_, "OpenListArchive"));
    close_ = reinterpret_cast<CloseListFn>(GetProcAddress(module_, "CloseListArchive"));
    extract_ = reinterpret_cast<ExtractFn>(GetProcAddress(module_, "ExtractArchive"));
    last_error_ = reinterpret_cast<LastErrorFn>(GetProcAddress(module_, "GetLastArchiveError"));
    ASSERT_TRUE(open_ && close_ && extract_ && last_error_);
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    dir_ = exe;
    // Keeps the trailing backslash, so "X:\bin\oru_dll_test.exe" becomes "X:\bin\" and fixture
    // names can be appended directly.
    dir_.erase(dir_.find_last_of('\\') + 1);
  }

  // The callback globals outlive each test, so they are reset here; g_slot is not, and every test
  // sets it before calling the library.
  void SetUp() override {
    g_password_calls = 0;
    g_progress.clear();
    g_cancel_after = -1;
    g_overwrite_answer = 4;
    g_overwrite_calls = 0;
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    target_ = std::string(tmp) + "oru_dll_test_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A folder left by an earlier, interrupted run would otherwise hold files that trigger
    // overwrite prompts.
    Remove(target_);
  }

  void TearDown() override { Remove(target_); }

  // Recursive: a folder is emptied first because RemoveDirectoryA removes only empty folders, and
  // a file's read-only attribute is cleared first because DeleteFileA refuses read-only files,
  // such as the one OverwriteAnswersAreHonoured plants.
  static void Remove(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return;
    if (a & FILE_ATTRIBUTE_DIRECTORY) {
      for (const std::string& n : Children(path)) Remove(path + "\\" + n);
      RemoveDirectoryA(path.c_str());
    } else {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  }

  // The password reaches the library two ways, through SlotPassword and as the password argument;
  // the paths are copied into strings before the handle is closed, and the close must return 1.
  std::vector<std::string> List(const std::string& archive, const char* password, int* code) {
    ORU_ENTRY* entries = nullptr;
    int32_t count = -1;
    std::vector<std::string> paths;
    intptr_t h = open_(archive.c_str(), 0, SlotPassword, 0, 0, 0, password, &entries, &count);
    *code = h ? 0 : last_error_();
    if (!h) return paths;
    for (int32_t i = 0; i < count; ++i) paths.push_back(entries[i].path);
    EXPECT_EQ(close_(h), 1);
    return paths;
  }

  // A null target list extracts the whole archive, as the tests show; flag 0 keeps the stored file
  // times and flag 1 does not, per MetadataFlag.
  int Extract(const std::string& archive, const TSZW_TARGETFILES* targets, int flag = 0) {
    return extract_(archive.c_str(), 1, target_.c_str(), targets, flag, "", SlotPassword, RecordProgress, AlwaysOne,
                    AnswerOverwrite);
  }

  static HMODULE module_;
  static OpenListFn open_;
  static CloseListFn close_;
  static ExtractFn extract_;
  static LastErrorFn last_error_;
  static std::string dir_;
  std::string target_;
};

HMODULE OruDll::module_;
OpenListFn OruDll::open_;
CloseListFn OruDll::close_;
ExtractFn OruDll::extract_;
LastErrorFn OruDll::last_error_;
std::string OruDll::dir_;

TEST_F(OruDll, ListsEncryptedHeaderWithPasswordHandedOutOnce) {
  g_slot = kPassword;
  ORU_ENTRY* entries = nullptr;
  int32_t count = 0;
  intptr_t h = open_((dir_ + "protected.7z").c_str(), 0, SlotPassword, 0, 0, 0, kPassword, &entries, &count);
  ASSERT_NE(h, 0) << last_error_();
  EXPECT_EQ(g_password_calls, 1);
  ASSERT_EQ(count, 9);  // five files, "data", "docs", "docs\deep", "empty folder"
  std::vector<std::string> paths;
  for (int32_t i = 0; i < count; ++i) {
    const ORU_ENTRY& e = entries[i];
    paths.push_back(e.path);
    bool dir = (e.flags & ORU_ENTRY_DIRECTORY) != 0;
    EXPECT_EQ(dir, (e.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) << e.path;
    // A nonzero high half shows a time was filled in for every entry, directories included.
    EXPECT_NE(e.mtimeHigh, 0u) << e.path;
    if (!dir) {
      EXPECT_EQ(e.size, FileText(e.path).size()) << e.path;
      EXPECT_TRUE(e.flags & ORU_ENTRY_ENCRYPTED) << e.path;
      // Only files carry data, so size and encryption are checked for them alone.
      EXPECT_GT(e.packedSize, 0u) << e.path;  // one block per file
    }
  }
  for (const char* f : kFiles) EXPECT_NE(std::find(paths.begin(), paths.end(), f), paths.end()) << f;
  EXPECT_NE(std::find(paths.begin(), paths.end(), "empty folder"), paths.end());
  EXPECT_EQ(close_(h), 1);
  EXPECT_EQ(close_(h), 0);  // an unknown handle
}

TEST_F(OruDll, NonAsciiPasswordGoesThroughTheAnsiCodePage) {
  // The byte string below means the intended characters only in code page 1252, so other code
  // pages skip.
  if (GetACP() != 1252) GTEST_SKIP() << "needs the Western code page, not " << GetACP();
  g_slot = "P\xE4ssw\xF6rd";  // "Pässwörd" in code page 1252
  int code = -1;
  auto paths = List(dir_ + "ansi.7z", nullptr, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(paths.size(), 9u);
  // A different password must fail with 1003, so the first listing succeeded because the password
  // matched.
  g_slot = "Passwort";
  List(dir_ + "ansi.7z", nullptr, &code);
  EXPECT_EQ(code, 1003);
}

// Every case but the missing archive passes no password argument, so only the callback supplies
// one; the missing archive gives 1001 even with the right password both ways.
TEST_F(OruDll, ListingFailures) {
  struct Case {
    const char* archive;
    const char* slot;
    const char* argument;
    int code;
  } cases[] = {
      {"protected.7z", "wrong", nullptr, 1003},  // wrong password on the encrypted header
      {"protected.7z", "", nullptr, 1003},       // no password at all
      {"missing.7z", kPassword, kPassword, 1001},
      {"oru_dll_test.exe", "", nullptr, 1003},   // not an archive
  };
  for (const Case& c : cases) {
    g_slot = c.slot;
    int code = 0;
    List(dir_ + c.archive, c.argument, &code);
    EXPECT_EQ(code, c.code) << c.archive << " / " << c.slot;
  }
  // The password argument serves when the callback has none.
  g_slot.clear();
  int code = -1;
  auto paths = List(dir_ + "protected.7z", kPassword, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(paths.size(), 9u);
}

TEST_F(OruDll, ExtractsEverythingWithEveryCallback) {
  g_slot = kPassword;
  int code = 0;
  auto paths = List(dir_ + "protected.7z", nullptr, &code);
  ASSERT_EQ(code, 0);
  std::vector<char*> ptrs;
  // &p[0] gives writable char pointers into the strings, so paths must outlive targets during the
  // extraction.
  for (auto& p : paths) ptrs.push_back(&p[0]);
  TSZW_TARGETFILES targets = {ptrs.data(), int32_t(ptrs.size())};

  g_slot = kPassword;  // stored again before the extraction, handed out once
  g_password_calls = 0;
  ASSERT_EQ(Extract(dir_ + "protected.7z", &targets), 1) << last_error_();
  EXPECT_EQ(g_password_calls, 1);  // header and five encrypted blocks, one answer
  uint64_t total = 0;
  for (const char* f : kFiles) {
    EXPECT_EQ(ReadAll(target_ + "\\" + f), FileText(f)) << f;
    total += FileText(f).size();
  }
  EXPECT_EQ(GetFileAttributesA((target_ + "\\empty folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            DWORD(FILE_ATTRIBUTE_DIRECTORY));
  ASSERT_FALSE(g_progress.empty());
  // done may repeat but must never decrease between calls.
  for (size_t i = 1; i < g_progress.size(); ++i) EXPECT_GE(g_progress[i].first, g_progress[i - 1].first);
  // The final done and total both equal the sum of the five file sizes, so directories add no
  // bytes.
  EXPECT_EQ(g_progress.back().first, total);
  EXPECT_EQ(g_progress.back().second, total);
  // The target folder is fresh, so nothing exists to overwrite.
  EXPECT_EQ(g_overwrite_calls, 0);
}

TEST_F(OruDll, CancelFromProgressFailsTheCall) {
  g_slot = kPassword;
  // The second progress call returns 0 and cancels the extraction.
  g_cancel_after = 1;
  EXPECT_EQ(Extract(dir_ + "protected.7z", nullptr), 0);
  EXPECT_EQ(last_error_(), 1006);
  // The file being written when the cancel came is not left behind.
  EXPECT_FALSE(Exists(target_ + "\\big.bin") && ReadAll(target_ + "\\big.bin") != FileText("big.bin"));
}

TEST_F(OruDll, OverwriteAnswersAreHonoured) {
  CreateDirectoryA(target_.c_str(), nullptr);
  const std::string existing = target_ + "\\readme.txt";
  // Round 1 keeps the old file; round 4 replaces it, read-only flag and all.
  for (int answer : {1, 4}) {
    WriteAll(existing, "old text");
    // A read-only file in the way is replaced all the same when the answer is yes.
    if (answer == 4) ASSERT_TRUE(SetFileAttributesA(existing.c_str(), FILE_ATTRIBUTE_READONLY));
    g_slot = kPassword;
    g_overwrite_answer = answer;
    g_overwrite_calls = 0;
    ASSERT_EQ(Extract(dir_ + "protected.7z", nullptr), 1) << last_error_();
    EXPECT_EQ(g_overwrite_calls, 1);
    EXPECT_EQ(ReadAll(existing), answer == 4 ? FileText("readme.txt") : std::string("old text")) << answer;
    // Only readme.txt is left in the way for the next round, so each round meets exactly one
    // overwrite prompt.
    Remove(target_ + "\\docs");
    Remove(target_ + "\\data");
    Remove(target_ + "\\big.bin");
  }
}

// The stored time of readme.txt is read from the listing, then extracted with each flag; flag 0
// must reproduce it and flag 1 must not.
TEST_F(OruDll, MetadataFlag) {
  g_slot = kPassword;
  int code = 0;
  ORU_ENTRY* entries = nullptr;
  int32_t count = 0;
  intptr_t h = open_((dir_ + "protected.7z").c_str(), 0, SlotPassword, 0, 0, 0, kPassword, &entries, &count);
  ASSERT_NE(h, 0);
  uint32_t low = 0, high = 0;
  for (int32_t i = 0; i < count; ++i)
    if (std::string(entries[i].path) == "readme.txt") {
      low = entries[i].mtimeLow;
      high = entries[i].mtimeHigh;
    }
  close_(h);
  for (int flag : {0, 1}) {
    g_slot = kPassword;
    ASSERT_EQ(Extract(dir_ + "protected.7z", nullptr, flag), 1) << last_error_();
    WIN32_FILE_ATTRIBUTE_DATA d;
    ASSERT_TRUE(GetFileAttributesExA((target_ + "\\readme.txt").c_str(), GetFileExInfoStandard, &d));
    bool stored = d.ftLastWriteTime.dwLowDateTime == low && d.ftLastWriteTime.dwHighDateTime == high;
    EXPECT_EQ(stored, flag == 0) << flag;
    // Each round starts from an empty folder, so the file is written fresh rather than
    // overwritten.
    Remove(target_);
  }
  (void)code;
}

// The steps share one target folder, so the absence checks after the data-password step also show
// earlier steps wrote nothing there.
TEST_F(OruDll, ExtractionFailures) {
  // A target path that names no entry.
  char bogus[] = "no\\such\\entry.txt";
  char* one[] = {bogus};
  TSZW_TARGETFILES targets = {one, 1};
  g_slot = kPassword;
  EXPECT_EQ(Extract(dir_ + "protected.7z", &targets), 0);
  EXPECT_EQ(last_error_(), 1002);
  // Wrong password on the encrypted header.
  g_slot = "wrong";
  EXPECT_EQ(Extract(dir_ + "protected.7z", nullptr), 0);
  EXPECT_EQ(last_error_(), 1003);
  // Wrong password on encrypted data: fails, and no file stands under an entry's name.
  g_slot = "wrong";
  // The header opens here but the data does not, giving 1009 instead of the header's 1003.
  EXPECT_EQ(Extract(dir_ + "dataonly.7z", nullptr), 0);
  EXPECT_EQ(last_error_(), 1009);
  for (const char* f : kFiles) EXPECT_FALSE(Exists(target_ + "\\" + f)) << f;
  // An entry outside the target folder: refused before anything is written.
  g_slot.clear();
  EXPECT_EQ(Extract(dir_ + "unsafe.7z", nullptr), 0);
  EXPECT_EQ(last_error_(), 1005);
  EXPECT_FALSE(Exists(target_ + "\\inside.txt"));
  EXPECT_FALSE(Exists(target_ + "\\..\\escaped.txt"));
  // A missing archive.
  EXPECT_EQ(Extract(dir_ + "missing.7z", nullptr), 0);
  EXPECT_EQ(last_error_(), 1001);
}

TEST_F(OruDll, SuperscriptDeviceNamesAreRefused) {
  // "COM¹.txt" is a device on Windows like "COM1.txt": the whole call fails before writing.
  g_slot.clear();
  EXPECT_EQ(Extract(dir_ + "devices.7z", nullptr), 0);
  EXPECT_EQ(last_error_(), 1005);
  EXPECT_FALSE(Exists(target_ + "\\readme.txt"));
  // The listed name is compared as its code page 1252 bytes, so other code pages skip this part.
  if (GetACP() == 1252) {
    int code = -1;
    auto paths = List(dir_ + "devices.7z", nullptr, &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "COM\xB9.txt"), paths.end());
  }
}

TEST_F(OruDll, EntryWithoutANameIsCalledAfterTheArchive) {
  g_slot.clear();
  int code = -1;
  auto paths = List(dir_ + "noname.7z", nullptr, &code);
  EXPECT_EQ(code, 0);
  // The single entry is named after the archive file without its extension.
  EXPECT_EQ(paths, std::vector<std::string>{"noname"});
  char name[] = "noname";
  char* one[] = {name};
  TSZW_TARGETFILES targets = {one, 1};
  ASSERT_EQ(Extract(dir_ + "noname.7z", &targets), 1) << last_error_();
  EXPECT_EQ(ReadAll(target_ + "\\noname"), "hello\n");
}

// Names in `folder` that look like temporary files.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& n : Children(folder))
    if (n.find(".oru~") != std::string::npos) found.push_back(n);
  return found;
}

TEST_F(OruDll, TemporaryFilesAreCreatedExclusively) {
  // An entry named like a temporary file of the old scheme, then the entry it belonged to.
  g_slot.clear();
  // clash.7z holds "f.oru~" before "f"; both must end with their own text and the only such name
  // left is the entry itself.
  ASSERT_EQ(Extract(dir_ + "clash.7z", nullptr), 1) << last_error_();
  EXPECT_EQ(ReadAll(target_ + "\\f.oru~"), "first\n");
  EXPECT_EQ(ReadAll(target_ + "\\f"), "second\n");
  EXPECT_EQ(Temporaries(target_), std::vector<std::string>{"f.oru~"});

  // A hard link planted at such a name is never opened: the file it links to keeps its text.
  Remove(target_);
  ASSERT_TRUE(CreateDirectoryA(target_.c_str(), nullptr));
  const std::string outside = target_ + "-outside.txt";
  WriteAll(outside, "keep me");
  // The link is planted before the extraction at the name readme.txt would get with ".oru~"
  // appended.
  ASSERT_TRUE(CreateHardLinkA((target_ + "\\readme.txt.oru~").c_str(), outside.c_str(), nullptr)) << GetLastError();
  g_slot = kPassword;
  ASSERT_EQ(Extract(dir_ + "protected.7z", nullptr), 1) << last_error_();
  EXPECT_EQ(ReadAll(outside), "keep me");
  EXPECT_EQ(ReadAll(target_ + "\\readme.txt"), FileText("readme.txt"));
  // The planted name is still there afterwards, showing the library used another name for its own
  // temporary file.
  EXPECT_EQ(Temporaries(target_), std::vector<std::string>{"readme.txt.oru~"});
  Remove(outside);
}

bool IsReparsePoint(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(OruDll, TargetFolderMayBeOrLieBelowALink) {
  // make_fixtures.py made "links\linked" a host symbolic link to "links\real".
  const std::string links = dir_ + "links";
  if (!IsReparsePoint(links + "\\linked")) GTEST_SKIP() << "the fixture link is not a reparse point here";
  // The target is first the link itself, then folders not yet existing below it; both must land
  // under "real", which is recreated empty each round and again at the end.
  for (const char* below : {"", "\\new\\deeper"}) {
    Remove(links + "\\real");
    ASSERT_TRUE(CreateDirectoryA((links + "\\real").c_str(), nullptr));
    g_slot = kPassword;
    // Null callbacks here also show the library runs with none but the password callback.
    ASSERT_EQ(extract_((dir_ + "protected.7z").c_str(), 1, (links + "\\linked" + below).c_str(), nullptr, 0, "",
                       SlotPassword, nullptr, nullptr, nullptr),
              1)
        << below << ": " << last_error_();
    for (const char* f : kFiles) EXPECT_EQ(ReadAll(links + "\\real" + below + "\\" + f), FileText(f)) << f;
  }
  Remove(links + "\\real");
  CreateDirectoryA((links + "\\real").c_str(), nullptr);
}

TEST_F(OruDll, LinkInsideTheTargetIsRefused) {
  // "links\planted\docs" leads to "links\outside"; the archive has files in "docs".
  const std::string links = dir_ + "links";
  if (!IsReparsePoint(links + "\\planted\\docs")) GTEST_SKIP() << "the fixture link is not a reparse point here";
  g_slot = kPassword;
  EXPECT_EQ(extract_((dir_ + "protected.7z").c_str(), 1, (links + "\\planted").c_str(), nullptr, 0, "", SlotPassword,
                     nullptr, nullptr, nullptr),
            0);
  // The code 1007 follows because an entry's folder resolves through a link; nothing may appear
  // under the link's destination.
  EXPECT_EQ(last_error_(), 1007);
  EXPECT_FALSE(Exists(links + "\\outside\\guide.txt"));
  EXPECT_FALSE(Exists(links + "\\outside\\deep"));
  // Clean what landed beside the link (files before "docs" in the archive).
  for (const std::string& n : Children(links + "\\planted"))
    if (n != "docs") Remove(links + "\\planted\\" + n);
}

}  // namespace
