// The block fetch with faked workers and forms over a real temporary tree: every
// way a block arrives, is refused or is given up, and the text each failure shows.
#include <gtest/gtest.h>

#include <deque>

#include "TreeFs.h"
#include "common/Strings.h"
#include "media/MediaFetch.h"

using namespace tarn;
using tarn::testing::TTree;

namespace {

// Error texts are compared exactly against what() of the thrown TMediaFetchError.
const char* const kCopyFailed = "Unable to copy installation data to local folders";
const char* const kDownloadFailed = "Unable to download installation data from the web";
const char* const kExtractFailed = "Unable to extract installation data downloaded from the web";
// Name of the marker file whose presence in a block folder means the block is complete.
const char* const kRev = "{REV}";

// Wraps a TTree and a fetch context pointing into it. Services turns the scripted deques into
// callbacks and records what FetchMediaBlock asked for, and Fetch runs one fetch and returns its
// error text.
struct TFakeMedia {
  TTree t;
  TFetchContext ctx;
  TFetchState state;
  // Scripted answers, taken from the front; the last one repeats.
  std::deque<TWorkOutcome> downloads{TWorkOutcome::Done}, extractions{TWorkOutcome::Done}, copies{TWorkOutcome::Done};
  // What each extraction reports through its bool out parameter.
  std::deque<bool> damaged{false};
  // With the default Cancel, the first extraction form ends the fetch.
  std::deque<TExtractAnswer> extractAnswers{TExtractAnswer::Cancel};
  bool systemDownloader = true, resumeAnswer = true, proxyAnswer = false;
  std::string digestOf;  // what sha256 reports for every file
  // What happened.
  std::vector<TDownloadRequest> downloadRequests;
  std::vector<TBlockExtraction> jobs;
  std::vector<std::string> trace;
  int copyCalls = 0, resumeForms = 0, proxyForms = 0, extractForms = 0;
  // resume and proxy are passed by reference into FetchMediaBlock, so after a fetch they hold
  // whatever the forms chose.
  bool resume = true;
  TProxySettings proxy;

  TFakeMedia() {
    ctx.dataFolder = t.P("data\\");
    ctx.workFolder = t.P("work\\");
    ctx.localFolder = t.P("setup\\");
    // The offline source is the data subfolder of the setup folder.
    ctx.offlineSource = t.P("setup\\data\\");
    ctx.revisionGuid = kRev;
  }
  // Example: {Failed, Done} yields Failed, then Done, then Done for every later call. front() on
  // an empty deque is undefined, so each scripted deque must keep at least one value.
  template <class T>
  static T Take(std::deque<T>& q) {
    T v = q.front();
    if (q.size() > 1) q.pop_front();
    return v;
  }
  TMediaServices Services() {
    TMediaServices s;
    s.fs = t.Ops();
    s.prepare = [this] { return ctx; };
    s.download = [this](TDownloadRequest& r) {
      downloadRequests.push_back(r);
      TWorkOutcome o = Take(downloads);
      // A successful download writes the archive at data/BLK.7zip whatever target was requested; a
      // failed one writes nothing.
      if (o == TWorkOutcome::Done) t.Write("data/BLK.7zip", "downloaded");
      return o;
    };
    s.extract = [this](const TBlockExtraction& j, bool* d) {
      jobs.push_back(j);
      *d = Take(damaged);
      TWorkOutcome o = Take(extractions);
      // Any outcome other than Done leaves partial.txt, which the tests expect the fetch to clear
      // away.
      if (o == TWorkOutcome::Done) t.Write("data/BLK/content.txt");
      else t.Write("data/BLK/partial.txt");
      return o;
    };
    s.copyOffline = [this](const std::string&, const std::string&, bool) {
      ++copyCalls;
      // A file is written before the scripted outcome is returned, so even a failed copy leaves
      // something behind.
      t.Write("data/OFFLINE/partial.cab");
      return Take(copies);
    };
    s.systemDownloader = [this] { return systemDownloader; };
    s.askResume = [this](bool* r) {
      ++resumeForms;
      *r = resumeAnswer;
      // True means retry. This is false when no download was requested yet, and false from the
      // third form on.
      return !downloadRequests.empty() && resumeForms < 3;  // gives up the third time
    };
    s.askProxy = [this](TProxySettings& p) {
      ++proxyForms;
      // The server is set whatever the answer, so tests can see the settings reach the caller's
      // proxy.
      p.server = "proxy.local";
      return proxyAnswer;
    };
    s.askExtract = [this] {
      ++extractForms;
      return Take(extractAnswers);
    };
    s.sha256 = [this](const std::string&) { return digestOf; };
    s.trace = [this](const std::string& l) { trace.push_back(l); };
    return s;
  }
  // Runs the fetch of BLK (or `block`); the error text, empty on success.
  std::string Fetch(const std::string& block = "BLK\\") {
    TMediaServices s = Services();
    try {
      // One URL that the fake download never contacts.
      FetchMediaBlock(s, state, block, {"http://127.0.0.1:1/BLK.7zip"}, t.P("data\\BLK.7zip"), resume, proxy, "pw");
      return {};
    } catch (const TMediaFetchError& e) {
      // Only TMediaFetchError is caught; any other exception fails the test.
      return e.what();
    }
  }
  // A block counts as complete when the kRev marker sits in its data folder.
  bool Complete(const std::string& block = "BLK") { return t.Has("data/" + block + "/" + kRev); }
};

TEST(MediaFetch, NothingToDo) {
  TFakeMedia removing;
  // With removing set, the fetch does nothing at all.
  removing.ctx.removing = true;
  EXPECT_EQ(removing.Fetch(), "");
  EXPECT_TRUE(removing.downloadRequests.empty());
  EXPECT_TRUE(removing.jobs.empty());

  TFakeMedia present;
  // Marker present: the block is skipped and its contents are kept.
  present.t.Write("data/BLK/{REV}");
  present.t.Write("data/BLK/content.txt");
  EXPECT_EQ(present.Fetch(), "");
  EXPECT_TRUE(present.downloadRequests.empty());
  EXPECT_TRUE(present.t.Has("data/BLK/content.txt"));
}

TEST(MediaFetch, DownloadedBlockWithoutMarkerIsFetchedAgain) {
  TFakeMedia m;
  // Without the marker, the old folder contents are cleared before the block is fetched again.
  m.t.Write("data/BLK/stale.txt");
  EXPECT_EQ(m.Fetch(), "");
  EXPECT_FALSE(m.t.Has("data/BLK/stale.txt"));
  ASSERT_EQ(m.downloadRequests.size(), 1u);
  const TDownloadRequest& r = m.downloadRequests[0];
  EXPECT_EQ(r.target, m.t.P("data\\BLK.7zip"));
  EXPECT_TRUE(r.resume);
  EXPECT_EQ(r.statusPrefix, "Downloading Web Media: BLK");
  ASSERT_EQ(m.jobs.size(), 1u);
  EXPECT_EQ(m.jobs[0].archive, m.t.P("data\\BLK.7zip"));
  // A downloaded archive is not kept once extracted; the one beside the setup in the next test is.
  EXPECT_FALSE(m.jobs[0].keepArchive);
  EXPECT_EQ(m.jobs[0].password, "pw");
  EXPECT_TRUE(m.Complete());
  m.jobs.clear();
  EXPECT_EQ(m.Fetch(), "");  // a second fetch finds the marker
  EXPECT_TRUE(m.jobs.empty());
}

TEST(MediaFetch, LocalArchiveBesideTheSetup) {
  TFakeMedia m;
  // An archive named after the block in the setup folder is extracted in place of a download.
  m.t.Write("setup/BLK.7zip");
  EXPECT_EQ(m.Fetch(), "");
  EXPECT_TRUE(m.downloadRequests.empty());
  ASSERT_EQ(m.jobs.size(), 1u);
  EXPECT_EQ(m.jobs[0].archive, m.t.P("setup\\BLK.7zip"));
  EXPECT_TRUE(m.jobs[0].keepArchive);

  // Given up by the user: never used again in the run, a fresh download instead.
  TFakeMedia g;
  g.t.Write("setup/BLK.7zip");
  g.extractions = {TWorkOutcome::Failed, TWorkOutcome::Done};
  g.extractAnswers = {TExtractAnswer::Download};
  EXPECT_EQ(g.Fetch(), "");
  // The given-up archive is remembered by its upper-cased path in state, which outlives a single
  // fetch.
  EXPECT_EQ(g.state.failedLocalArchives.count(UpperCase(g.t.P("setup\\BLK.7zip"))), 1u);
  ASSERT_EQ(g.downloadRequests.size(), 1u);
  EXPECT_FALSE(g.downloadRequests[0].resume);  // a new copy
  EXPECT_TRUE(g.resume);                       // only for that call
  EXPECT_EQ(g.jobs.back().archive, g.t.P("data\\BLK.7zip"));
  EXPECT_TRUE(g.t.Has("setup/BLK.7zip"));
}

TEST(MediaFetch, DownloadFailuresGoThroughTheRetryForms) {
  struct Case {
    const char* name;
    bool silent, systemDownloader, proxyAnswer;
    std::deque<TWorkOutcome> downloads;
    std::string error;
    int resumeForms, proxyForms, downloads_;
  };
  // downloads_ is the expected count of requests. In "resume form until Cancel", each of three
  // failed downloads is followed by a form. The third form returns false, so the fetch fails with
  // 3 forms and 3 downloads.
  const Case cases[] = {
      {"silent gives up at once", true, true, false, {TWorkOutcome::Failed}, kDownloadFailed, 0, 0, 1},
      {"cancel", false, true, false, {TWorkOutcome::Cancelled}, kDownloadFailed, 0, 0, 1},
      {"resume form, then success", false, true, false, {TWorkOutcome::Failed, TWorkOutcome::Done}, "", 1, 0, 2},
      {"resume form until Cancel", false, true, false, {TWorkOutcome::Failed}, kDownloadFailed, 3, 0, 3},
      {"proxy form answered No", false, false, false, {TWorkOutcome::Failed}, kDownloadFailed, 0, 1, 1},
      {"proxy form answered Yes", false, false, true, {TWorkOutcome::Failed, TWorkOutcome::Done}, "", 0, 1, 2},
  };
  for (const auto& c : cases) {
    TFakeMedia m;
    m.ctx.silent = c.silent;
    m.systemDownloader = c.systemDownloader;
    m.proxyAnswer = c.proxyAnswer;
    // The answer No means any resume form switches resume off, which the checks below look at.
    m.resumeAnswer = false;
    m.downloads = c.downloads;
    EXPECT_EQ(m.Fetch(), c.error) << c.name;
    EXPECT_EQ(m.resumeForms, c.resumeForms) << c.name;
    EXPECT_EQ(m.proxyForms, c.proxyForms) << c.name;
    EXPECT_EQ(static_cast<int>(m.downloadRequests.size()), c.downloads_) << c.name;
    EXPECT_EQ(m.Complete(), c.error.empty()) << c.name;
    if (c.resumeForms) {
      EXPECT_FALSE(m.resume) << c.name;  // the form's choice is kept for the run
    }
    if (c.proxyForms) {
      EXPECT_EQ(m.proxy.server, "proxy.local") << c.name;
    }
    // A retry after the resume form asks for a fresh copy, not a continued one.
    if (c.resumeForms > 0 && c.downloads_ > 1) {
      EXPECT_FALSE(m.downloadRequests[1].resume) << c.name;
    }
  }
}

TEST(MediaFetch, ExtractionRetries) {
  struct Case {
    const char* name;
    bool silent;
    std::deque<TWorkOutcome> extractions;
    std::deque<bool> damaged;
    std::deque<TExtractAnswer> answers;
    std::string error;
    size_t attempts;
    int forms;
    size_t downloads;
  };
  const auto F = TWorkOutcome::Failed, D = TWorkOutcome::Done, C = TWorkOutcome::Cancelled;
  const Case cases[] = {
      {"damaged: ten attempts, then Cancel", false, {F}, {true}, {TExtractAnswer::Cancel}, kExtractFailed, 10, 1, 1},
      {"damaged: ten attempts, Extract once more", false, {F}, {true},
       {TExtractAnswer::Extract, TExtractAnswer::Cancel}, kExtractFailed, 11, 2, 1},
      {"damaged, silent: ten attempts, no form", true, {F}, {true}, {}, kExtractFailed, 10, 0, 1},
      {"not damaged: the form at once", false, {F}, {false}, {TExtractAnswer::Cancel}, kExtractFailed, 1, 1, 1},
      {"not damaged, silent", true, {F}, {false}, {}, kExtractFailed, 1, 0, 1},
      {"cancelled", false, {C}, {false}, {}, kExtractFailed, 1, 0, 1},
      {"cancelled while damaged", false, {C}, {true}, {}, kExtractFailed, 1, 0, 1},
      {"Extract, then success", false, {F, D}, {false}, {TExtractAnswer::Extract}, "", 2, 1, 1},
      {"Download, then success", false, {F, D}, {false}, {TExtractAnswer::Download}, "", 2, 1, 2},
  };
  for (const auto& c : cases) {
    TFakeMedia m;
    m.ctx.silent = c.silent;
    m.extractions = c.extractions;
    m.damaged = c.damaged;
    // An empty answers list keeps the default single Cancel, so Take always has a value.
    if (!c.answers.empty()) m.extractAnswers = c.answers;
    EXPECT_EQ(m.Fetch(), c.error) << c.name;
    EXPECT_EQ(m.jobs.size(), c.attempts) << c.name;
    EXPECT_EQ(m.extractForms, c.forms) << c.name;
    EXPECT_EQ(m.downloadRequests.size(), c.downloads) << c.name;
    EXPECT_EQ(m.Complete(), c.error.empty()) << c.name;
    if (!c.error.empty()) {
      EXPECT_FALSE(m.t.Has("data/BLK")) << c.name;  // emptied and removed
    }
    // Partial output is cleared in every case, both on success and on failure.
    EXPECT_FALSE(m.t.Has("data/BLK/partial.txt")) << c.name;
  }
}

TEST(MediaFetch, ChoosingDownloadDeletesTheOldArchive) {
  TFakeMedia m;
  m.extractions = {TWorkOutcome::Failed, TWorkOutcome::Done};
  m.extractAnswers = {TExtractAnswer::Download};
  std::vector<bool> existedAtDownload;
  TMediaServices s = m.Services();
  auto inner = s.download;
  // The wrapper checks the tree before calling the fake, which would itself write the archive.
  s.download = [&](TDownloadRequest& r) {
    existedAtDownload.push_back(m.t.Has("data/BLK.7zip"));
    return inner(r);
  };
  // Called directly, with no URLs, an empty password and a block name without a trailing
  // backslash.
  FetchMediaBlock(s, m.state, "BLK", {}, m.t.P("data\\BLK.7zip"), m.resume, m.proxy, "");
  // Both entries are false: before the second download, the first downloaded archive had already
  // been deleted.
  EXPECT_EQ(existedAtDownload, (std::vector<bool>{false, false}));
  EXPECT_TRUE(m.Complete());
}

TEST(MediaFetch, OfflineBlockIsCopied) {
  struct Case {
    TWorkOutcome copy;
    std::string error;
    bool folderLeft;
  };
  const Case cases[] = {{TWorkOutcome::Done, "", true},
                        {TWorkOutcome::Failed, kCopyFailed, false},
                        {TWorkOutcome::Cancelled, kCopyFailed, true}};
  for (const auto& c : cases) {
    TFakeMedia m;
    m.copies = {c.copy};
    m.t.Write("setup/OFFLINE.7zip");  // never looked at for the offline block
    EXPECT_EQ(m.Fetch("OFFLINE\\"), c.error);
    EXPECT_EQ(m.copyCalls, 1);
    EXPECT_TRUE(m.jobs.empty());
    EXPECT_TRUE(m.downloadRequests.empty());
    EXPECT_EQ(m.Complete("OFFLINE"), c.error.empty());
    EXPECT_EQ(m.t.Has("data/OFFLINE"), c.folderLeft);
  }
  TFakeMedia again;
  again.t.Write("data/OFFLINE/{REV}");
  EXPECT_EQ(again.Fetch("OFFLINE\\"), "");
  EXPECT_EQ(again.copyCalls, 0);
}

TEST(MediaFetch, PinnedDigests) {
  const std::string good(64, 'a'), bad(64, 'b');
  // Only BLK has a pinned digest.
  auto pinned = [&](const std::string& block) { return block == "BLK" ? good : std::string(); };

  TFakeMedia local;  // a local archive that matches is used
  local.ctx.pinnedDigest = pinned;
  local.digestOf = good;
  local.t.Write("setup/BLK.7zip");
  EXPECT_EQ(local.Fetch(), "");
  EXPECT_TRUE(local.downloadRequests.empty());

  TFakeMedia wrong;  // a local archive that does not is refused: silent, the download fails too
  wrong.ctx.pinnedDigest = pinned;
  wrong.ctx.silent = true;
  wrong.digestOf = bad;
  wrong.t.Write("setup/BLK.7zip");
  // The local archive fails the check. Since digestOf is wrong for every file, the silent download
  // fails too.
  EXPECT_EQ(wrong.Fetch(), kDownloadFailed);
  EXPECT_TRUE(wrong.jobs.empty());
  EXPECT_EQ(wrong.downloadRequests.size(), 1u);
  EXPECT_FALSE(wrong.t.Has("data/BLK.7zip"));  // the wrong download is not kept for resuming
  ASSERT_FALSE(wrong.trace.empty());
  EXPECT_NE(wrong.trace[0].find("expected " + good), std::string::npos) << wrong.trace[0];
  EXPECT_NE(wrong.trace[0].find("found " + bad), std::string::npos) << wrong.trace[0];
  EXPECT_TRUE(wrong.t.Has("setup/BLK.7zip"));

  TFakeMedia retried;  // a wrong download counts as a failed one: the retry form, then a good copy
  retried.ctx.pinnedDigest = pinned;
  TMediaServices s = retried.Services();
  int n = 0;
  // The first digest is wrong and every later one right, so the first download is refused, the
  // resume form follows and the second download passes.
  s.sha256 = [&](const std::string&) { return ++n == 1 ? bad : good; };
  FetchMediaBlock(s, retried.state, "BLK", {}, retried.t.P("data\\BLK.7zip"), retried.resume, retried.proxy, "");
  EXPECT_EQ(retried.resumeForms, 1);
  EXPECT_EQ(retried.downloadRequests.size(), 2u);
  EXPECT_TRUE(retried.Complete());

  TFakeMedia unpinned;  // no digest: no check at all
  unpinned.digestOf = bad;
  unpinned.ctx.pinnedDigest = pinned;
  // OTHER has no pinned digest, so the wrong digestOf is never compared and nothing is traced.
  EXPECT_EQ(unpinned.Fetch("OTHER\\"), "");
  EXPECT_TRUE(unpinned.trace.empty());
}

}  // namespace
