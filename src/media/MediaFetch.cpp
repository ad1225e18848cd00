#include "media/MediaFetch.h"

#include "common/Strings.h"
#include "media/MediaRules.h"
#include "script/BuiltinTexts.h"
#include "variables/ThreadProgress.h"

namespace tarn {

namespace {

constexpr int kCopyFailedText = 12;      // "Unable to copy installation data to local folders"
constexpr int kDownloadingText = 13;     // "Downloading Web Media: "
constexpr int kDownloadFailedText = 14;  // "Unable to download installation data from the web"
constexpr int kExtractingText = 15;      // "Extracting Web Media: "
constexpr int kExtractFailedText = 16;   // "Unable to extract installation data downloaded from the web"
constexpr int kAutomaticAttempts = 10;   // a damaged archive is extracted this often before the user is asked

[[noreturn]] void Raise(int text) { throw TMediaFetchError(BuiltinText(text)); }

void Trace(const TMediaServices& s, const std::string& line) {
  if (s.trace) s.trace(line);
}

void MarkComplete(const TMediaFs& fs, const std::string& folder, const std::string& marker, bool compress) {
  fs.createFolders(folder);
  fs.compress(folder, compress);
  fs.createEmptyFile(marker);
}

void Discard(const TMediaFs& fs, const std::string& folder) {
  EmptyFolderTree(fs, folder);
  fs.removeFolder(ExcludeTrailingBackslash(folder));
}

}  // namespace

void FetchMediaBlock(const TMediaServices& s, TFetchState& state, const std::string& blockIn,
                     const std::vector<std::string>& urls, const std::string& archivePath, bool& resume,
                     TProxySettings& proxy, const std::string& archivePassword) {
  TBusyScope busy;
  const TMediaFs& fs = s.fs;
  const TFetchContext ctx = s.prepare();
  if (ctx.removing) return;  // removal needs no media
  const std::string block = BlockFolderName(blockIn);
  const std::string bare = BlockBareName(blockIn);
  const std::string folder = IncludeTrailingBackslash(ctx.dataFolder) + block;
  const std::string marker = folder + ctx.revisionGuid;
  if (fs.folderExists(folder)) {
    if (fs.fileExists(marker)) return;
    EmptyFolderTree(fs, folder);  // a partial block from an earlier attempt
  }

  if (block == "OFFLINE\\") {
    fs.createFolders(folder);
    fs.compress(folder, ctx.compress);
    TWorkOutcome copied = s.copyOffline(ctx.offlineSource, ctx.dataFolder, ctx.compress);
    if (copied == TWorkOutcome::Cancelled) Raise(kCopyFailedText);
    if (copied == TWorkOutcome::Failed) {
      Discard(fs, folder);
      Raise(kCopyFailedText);
    }
    MarkComplete(fs, folder, marker, ctx.compress);
    return;
  }

  const std::string pinned = ctx.pinnedDigest ? LowerCase(ctx.pinnedDigest(bare)) : std::string();
  auto digestMatches = [&](const std::string& path) {
    if (pinned.empty()) return true;
    std::string found = s.sha256 ? LowerCase(s.sha256(path)) : std::string();
    if (found == pinned) return true;
    Trace(s, "    Media block " + bare + ": \"" + path + "\" refused, SHA-256 expected " + pinned + ", found " +
                 (found.empty() ? std::string("(unreadable)") : found));
    return false;
  };

  const std::string local = IncludeTrailingBackslash(ctx.localFolder) + ExtractFileName(archivePath);
  bool useLocal = !ctx.localFolder.empty() && fs.fileExists(local) && !state.failedLocalArchives.count(UpperCase(local));
  if (useLocal && !digestMatches(local)) {
    state.failedLocalArchives.insert(UpperCase(local));
    useLocal = false;
  }

  if (!useLocal) {
    for (;;) {
      TDownloadRequest request{urls, archivePath, proxy, resume, BuiltinText(kDownloadingText) + bare};
      TWorkOutcome got = s.download ? s.download(request) : TWorkOutcome::Failed;
      if (got == TWorkOutcome::Cancelled) Raise(kDownloadFailedText);
      if (got == TWorkOutcome::Done) {
        if (digestMatches(archivePath)) break;
        fs.deleteFile(archivePath);  // resuming a wrong file can only give a wrong file again
      }
      if (ctx.silent) Raise(kDownloadFailedText);
      if (s.systemDownloader && s.systemDownloader()) {
        bool choice = resume;
        if (!s.askResume || !s.askResume(&choice)) Raise(kDownloadFailedText);
        resume = choice;
      } else {
        if (!s.askProxy || !s.askProxy(proxy)) Raise(kDownloadFailedText);
      }
    }
  }

  fs.createFolders(folder);
  fs.compress(folder, ctx.compress);
  fs.createFolders(ctx.workFolder);
  fs.compress(ctx.workFolder, ctx.compress);
  int attempts = 0;
  for (;;) {
    TBlockExtraction job;
    job.archive = useLocal ? local : archivePath;
    job.password = archivePassword;
    job.keepArchive = useLocal;
    job.dataFolder = ctx.dataFolder;
    job.workFolder = ctx.workFolder;
    job.copyWebLock = ctx.copyWebLock;
    job.compress = ctx.compress;
    job.mediaFileList = ctx.mediaFileList;
    bool damaged = false;
    TWorkOutcome got = s.extract(job, &damaged);
    if (got == TWorkOutcome::Done) {
      MarkComplete(fs, folder, marker, ctx.compress);
      return;
    }
    Discard(fs, folder);
    if (got != TWorkOutcome::Cancelled && damaged && ++attempts < kAutomaticAttempts) continue;
    if (got == TWorkOutcome::Cancelled || ctx.silent) Raise(kExtractFailedText);
    TExtractAnswer answer = s.askExtract ? s.askExtract() : TExtractAnswer::Cancel;
    if (answer == TExtractAnswer::Cancel) Raise(kExtractFailedText);
    if (answer == TExtractAnswer::Extract) continue;
    if (useLocal)
      state.failedLocalArchives.insert(UpperCase(local));
    else
      fs.deleteFile(archivePath);
    bool fresh = false;  // a new copy: no resuming, for this call only
    FetchMediaBlock(s, state, blockIn, urls, archivePath, fresh, proxy, archivePassword);
    return;
  }
}

}  // namespace tarn
