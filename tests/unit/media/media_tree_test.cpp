// Tree work of the media subsystem against a real temporary tree: block
// distribution by the media file list, folder-tree moves, relocation of fetched
// blocks, copies of the setup's offline media.
#include <gtest/gtest.h>

#include "TreeFs.h"
#include "media/MediaTree.h"

using namespace tarn;
using tarn::testing::TTree;

namespace {

// An archive "extracted" by writing the files of block BLK into the work folder.
TArchiveExtractFn FakeArchive(TTree& t, std::vector<std::string> files, bool ok = true, std::string error = {}) {
  // Archive, folder and password arguments are ignored; the files always land under work/BLK, and
  // the error text is always set.
  return [&t, files, ok, error](const std::string&, const std::string&, const std::string&, std::string* e) {
    for (const auto& f : files) t.Write("work/BLK/" + f, "from archive: " + f);
    *e = error;
    return ok;
  };
}

TBlockExtraction Job(TTree& t, std::vector<std::string> list) {
  // A real archive file in dl lets tests check whether it is deleted or kept.
  t.Write("dl/BLK.7zip", "archive");
  TBlockExtraction j;
  j.archive = t.P("dl\\BLK.7zip");
  j.dataFolder = t.P("data\\");
  j.workFolder = t.P("work\\");
  j.mediaFileList = std::move(list);
  return j;
}

TEST(BlockDistribution, FilesReachEveryListedFolderAndTheRestTheBlockFolder) {
  TTree t;
  auto fs = t.Ops();
  t.Write("work/BLK/stale.txt");  // left by an earlier failed run
  // The list is read in triples: block name (any case), file in the block, folder under data. An
  // empty folder means the data root itself. OTHER's entry is ignored because it names another
  // block.
  auto job = Job(t, {"blk", "a.txt", "bin", "BLK", "a.txt", "bin2", "BLK", "sub\\b.txt", "", "OTHER", "c.txt", "x"});
  auto r = ExtractWebBlock(fs, job, FakeArchive(t, {"a.txt", "sub/b.txt", "rest.txt", "deep/er/d.txt"}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(t.Read("data/bin/a.txt"), "from archive: a.txt");
  EXPECT_EQ(t.Read("data/bin2/a.txt"), "from archive: a.txt");
  // A listed nested source lands by its file name alone.
  EXPECT_TRUE(t.Has("data/b.txt"));
  EXPECT_TRUE(t.Has("data/BLK/rest.txt"));
  EXPECT_TRUE(t.Has("data/BLK/deep/er/d.txt"));
  // A file sent to listed folders, here twice, is not also put in the block folder.
  EXPECT_FALSE(t.Has("data/BLK/a.txt"));
  EXPECT_FALSE(t.Has("data/BLK/stale.txt"));
  EXPECT_FALSE(t.Has("dl/BLK.7zip"));  // downloaded: deleted once in place
  EXPECT_FALSE(t.Has("work"));         // emptied work folder removed
}

TEST(BlockDistribution, FailuresKeepTheArchive) {
  struct Case {
    const char* name;
    std::vector<std::string> list;
    std::set<std::string> refuse;
  };
  // Each case stops the distribution part-way: a listed source the archive lacks, a refused move
  // of a listed file, or a refused move of an unlisted file into the block folder.
  const Case cases[] = {
      {"source missing from the archive", {"BLK", "a.txt", "bin", "BLK", "missing.txt", "bin"}, {}},
      {"move refused", {"BLK", "a.txt", "bin"}, {"a.txt"}},
      {"rest refused", {"BLK", "a.txt", "bin"}, {"rest.txt"}},
  };
  for (const auto& c : cases) {
    TTree t;
    t.refuseMoves = c.refuse;
    auto fs = t.Ops();
    auto r = ExtractWebBlock(fs, Job(t, c.list), FakeArchive(t, {"a.txt", "rest.txt"}));
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_FALSE(r.damaged) << c.name;
    EXPECT_TRUE(t.Has("dl/BLK.7zip")) << c.name;
  }
}

TEST(BlockDistribution, KeptArchiveAndLibraryFailures) {
  TTree t;
  auto fs = t.Ops();
  auto job = Job(t, {"BLK", "a.txt", "bin"});
  // keepArchive leaves the archive in place after success.
  job.keepArchive = true;
  EXPECT_TRUE(ExtractWebBlock(fs, job, FakeArchive(t, {"a.txt"})).ok);
  EXPECT_TRUE(t.Has("dl/BLK.7zip"));

  const std::string unopenable = "The archive cannot be opened: unsupported archive or incorrect password";
  // This library text marks the result as damaged. The other text, "#5", is passed through as the
  // error with damaged left false.
  auto damaged = ExtractWebBlock(fs, Job(t, {}), FakeArchive(t, {}, false, unopenable));
  EXPECT_FALSE(damaged.ok);
  EXPECT_TRUE(damaged.damaged);
  auto other = ExtractWebBlock(fs, Job(t, {}), FakeArchive(t, {}, false, "#5"));
  EXPECT_FALSE(other.damaged);
  EXPECT_EQ(other.error, "#5");

  // Cancelled once the library is done: nothing reaches the data folder, the archive stays.
  TTree c;
  auto cfs = c.Ops();
  auto cancelled = Job(c, {"BLK", "a.txt", "bin"});
  // stopped is checked after the library returns, before anything is moved.
  cancelled.stopped = [] { return true; };
  auto r = ExtractWebBlock(cfs, cancelled, FakeArchive(c, {"a.txt"}));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(c.Has("data/bin/a.txt"));
  EXPECT_FALSE(c.Has("data/BLK"));
  EXPECT_TRUE(c.Has("dl/BLK.7zip"));
}

TEST(BlockDistribution, ArchiveCopiesKeptInCopyWebLock) {
  TTree t;
  auto fs = t.Ops();
  // A COPYWEBLOCK on drive Q: maps onto the tree (whose own paths name no drive on a native host).
  auto drive = fs;
  // Maps a "Q:" prefix onto the tree root; copyFile maps only its target.
  auto strip = [&t](const std::string& p) { return p.rfind("Q:", 0) == 0 ? t.root.string() + p.substr(2) : p; };
  drive.fileSize = [fs, strip](const std::string& p) { return fs.fileSize(strip(p)); };
  drive.createFolders = [fs, strip](const std::string& p) { return fs.createFolders(strip(p)); };
  drive.folderExists = [fs, strip](const std::string& p) { return fs.folderExists(strip(p)); };
  drive.copyFile = [fs, strip](const std::string& a, const std::string& b, bool o) { return fs.copyFile(a, strip(b), o); };
  auto job = Job(t, {});
  job.copyWebLock = "Q:\\keep";
  ASSERT_TRUE(ExtractWebBlock(drive, job, FakeArchive(t, {"a.txt"})).ok);
  // The copy is named after the archive, inside the COPYWEBLOCK folder.
  EXPECT_EQ(t.Read("keep/BLK.7zip"), "archive");
  auto relative = Job(t, {});
  relative.copyWebLock = "kept";  // no drive, no share: ignored
  ASSERT_TRUE(ExtractWebBlock(fs, relative, FakeArchive(t, {"a.txt"})).ok);
  // Only the drive copy happened; the relative COPYWEBLOCK made none.
  EXPECT_EQ(t.copies, 1);
}

TEST(FolderTreeMove, SubfoldersFirstMarkerLastReplacingTargets) {
  TTree t;
  auto fs = t.Ops();
  t.Write("s/MARK");
  t.Write("s/f1");
  t.Write("s/sub/f2");
  t.Write("s/sub/deeper/f3");
  t.Write("s/z/f4");
  t.Write("t/sub/f2", "old");
  ASSERT_TRUE(MoveFolderTree(fs, t.P("s\\"), t.P("t\\"), "MARK"));
  // Subfolders are handled first, the deepest first, and in name order (sub before z). Then come
  // the folder's own files, and the marker goes last.
  EXPECT_EQ(t.moves, (std::vector<std::string>{"f3", "f2", "f4", "f1", "MARK"}));
  // The old target was replaced, even though moveFile refuses existing targets.
  EXPECT_EQ(t.Read("t/sub/f2"), "x");
  EXPECT_FALSE(t.Has("s"));
}

TEST(MediaCache, RetargetMovesBlocksWithTheMarkerLast) {
  TTree t;
  auto fs = t.Ops();
  for (const char* f : {"old/A/{REV}", "old/A/a1", "old/B/{REV}", "old/B/b1", "old/B/b2", "old/loose.txt"}) t.Write(f);
  t.refuseMoves = {"b2"};
  std::string location = t.P("old\\");
  RetargetMediaCache(fs, &location, t.P("new\\"), "{REV}", false);
  EXPECT_EQ(location, t.P("new\\"));
  EXPECT_TRUE(t.Has("new/A/{REV}"));
  EXPECT_TRUE(t.Has("new/A/a1"));
  // B failed half-way: its marker stays behind, so B counts as absent in the new place.
  EXPECT_TRUE(t.Has("new/B/b1"));
  EXPECT_FALSE(t.Has("new/B/{REV}"));
  EXPECT_TRUE(t.Has("old/B/{REV}"));
  // Files outside any block folder stay in the old place.
  EXPECT_TRUE(t.Has("old/loose.txt"));
  EXPECT_EQ(t.moves.front(), "b1");  // listed last, moved first

  std::string fresh;
  // With no current location, the new one is just taken over.
  RetargetMediaCache(fs, &fresh, t.P("x\\"), "{REV}", false);
  EXPECT_EQ(fresh, t.P("x\\"));
}

TEST(MediaCache, CopyIfSizeDiffersNeedsADriveOrShare) {
  struct Case {
    const char* path;
    bool drive;
  };
  const Case cases[] = {{"C:\\keep\\a", true}, {"z:a", true}, {"\\\\server\\share\\a", true},
                        {"keep\\a", false},    {"\\keep\\a", false}, {"\\\\\\x", false}, {"", false}, {"1:\\a", false}};
  for (const auto& c : cases) EXPECT_EQ(NamesDriveOrShare(c.path), c.drive) << c.path;

  TTree t;
  auto fs = t.Ops();
  // A view of the tree as drive Q: (its own paths name no drive on a native host).
  auto drive = fs;
  auto strip = [&t](const std::string& p) { return p.rfind("Q:", 0) == 0 ? t.root.string() + p.substr(2) : p; };
  drive.fileSize = [fs, strip](const std::string& p) { return fs.fileSize(strip(p)); };
  drive.createFolders = [fs, strip](const std::string& p) { return fs.createFolders(strip(p)); };
  drive.folderExists = [fs, strip](const std::string& p) { return fs.folderExists(strip(p)); };
  drive.copyFile = [fs, strip](const std::string& a, const std::string& b, bool o) { return fs.copyFile(a, strip(b), o); };
  t.Write("src.7zip", "12345");
  // A missing target counts as a different size, so the first call copies.
  CopyIfSizeDiffers(drive, t.P("src.7zip"), "Q:\\keep\\src.7zip", false);
  EXPECT_EQ(t.Read("keep/src.7zip"), "12345");
  t.Write("keep/src.7zip", "abcde");  // same size: left alone
  CopyIfSizeDiffers(drive, t.P("src.7zip"), "Q:\\keep\\src.7zip", false);
  // Only the size is compared; same-size content is not checked.
  EXPECT_EQ(t.Read("keep/src.7zip"), "abcde");
  CopyIfSizeDiffers(drive, t.P("src.7zip"), "keep\\src.7zip", false);
  // The path naming no drive made no copy, so only the first call counted.
  EXPECT_EQ(t.copies, 1);
}

TEST(OfflineMedia, CopiedInOrderWithTheSetupMediaIntact) {
  // Offline and mergemod folders are found both inside the data folder and beside it.
  for (bool inData : {true, false}) {
    TTree t;
    auto fs = t.Ops();
    const std::string base = inData ? "setup/data/" : "setup/";
    t.Write("setup/data/pkg.msi");
    t.Write(base + "offline/a.cab");
    t.Write(base + "offline/sub/b.cab");
    t.Write(base + "mergemod/m.msm");
    t.Write("dest/offline/a.cab", "already there");
    std::vector<std::pair<int, std::string>> seen;
    bool ok = CopyOfflineMedia(fs, t.P("setup\\data\\"), t.P("dest\\"), false, [&](int p, const std::string& text) {
      seen.emplace_back(p, text);
      return true;
    });
    ASSERT_TRUE(ok);
    // An existing target is not overwritten, yet it is still reported in the progress.
    EXPECT_EQ(t.Read("dest/offline/a.cab"), "already there");
    EXPECT_TRUE(t.Has("dest/offline/sub/b.cab"));
    // Merge modules are copied flat into the destination root.
    EXPECT_TRUE(t.Has("dest/m.msm"));
    for (const char* f : {"offline/a.cab", "offline/sub/b.cab", "mergemod/m.msm"}) EXPECT_TRUE(t.Has(base + f)) << f;
    EXPECT_TRUE(t.moves.empty());
    // Each file is preceded by an "$IGNORE$" step at the same percentage. The subfolder's b.cab
    // comes before a.cab, and merge modules come last.
    std::vector<std::pair<int, std::string>> expected = {
        {0, "$IGNORE$"},   {1, "$IGNORE$"},  {1, "b.cab, 1% complete"},  {34, "$IGNORE$"},
        {34, "a.cab, 34% complete"}, {67, "$IGNORE$"}, {67, "m.msm, 67% complete"}};
    EXPECT_EQ(seen, expected);
  }
}

TEST(OfflineMedia, CancelAndFailure) {
  TTree t;
  auto fs = t.Ops();
  t.Write("setup/offline/a.cab");
  t.Write("setup/offline/b.cab");
  int calls = 0;
  EXPECT_FALSE(CopyOfflineMedia(fs, t.P("setup\\data\\"), t.P("dest\\"), false, [&](int, const std::string&) {
    // The third call returns false, which stops the run before b.cab.
    return ++calls < 3;
  }));
  EXPECT_FALSE(t.Has("dest/offline/b.cab"));
  auto broken = fs;
  // A copy that always fails makes the whole run fail.
  broken.copyFile = [](const std::string&, const std::string&, bool) { return false; };
  EXPECT_FALSE(CopyOfflineMedia(broken, t.P("setup\\data\\"), t.P("dest2\\"), false,
                                [](int, const std::string&) { return true; }));
}

}  // namespace
