/*
 * Connects the script's media commands and the platform's media host to the shared fetch logic.
 * `Web Media Block` records the URLs, the archive path and the password in the run-wide g_run. A
 * later fetch, from a package-bound line or a direct block request, builds the Windows services
 * with WinMediaServices and hands them to FetchMediaBlock together with g_run's state.
 * PrepareFetch is reached through those services to read the variables and launcher state, and for
 * a web build it may first move the data folder.
 */
#include "media/win32/MediaCommands.h"

#include <windows.h>

#include "common/Strings.h"
#include "common/win32/TraceLog.h"
#include "media/MediaFetch.h"
#include "media/MediaRules.h"
#include "media/win32/Download.h"
#include "media/win32/ExtractForm.h"
#include "media/win32/MediaWorkers.h"
#include "media/win32/RetryForms.h"
#include "platform/UserInterface.h"
#include "platform/Wow64.h"
#include "script/BuiltinTexts.h"
#include "script/CommandTable.h"
#include "script/LauncherState.h"
#include "script/ScriptState.h"
#include "script/StubData.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// The executor's media state for the run: the block selection of `Web Media Block`,
// the proxy settings and resume flag of the retry forms, the fetch's own state and
// the folder this run has fetched blocks into so far.
struct TMediaRun {
  std::vector<std::string> urls;
  std::string archivePath;
  std::string password;
  TProxySettings proxy;
  bool resume = true;
  TFetchState fetch;
  std::string cacheLocation;
  // Set by WinMediaHost and called in every PrepareFetch; when it is unset or returns an empty
  // folder, the data folder stays as it is.
  std::function<std::string()> cacheFolder;
} g_run;

HWND FormOwner() { return reinterpret_cast<HWND>(ScriptState().Wizard.nonModalWindow); }

TFetchContext PrepareFetch(const TMediaFs& fs) {
  TLauncherState& st = Launcher();
  TVariableManager& v = Variables();
  TFetchContext ctx;
  ctx.compress = IsTrue(v.GetVariable("VOXL_COMPRESS_INSTALLER_CACHE"));
  ctx.webBuild = st.Stub.BuildMode == 2;
  // Only a web build (BuildMode 2) with a cache-folder source relocates. A nonempty folder
  // replaces both data folders before the cache is moved there, so the context below already sees
  // the new path.
  if (ctx.webBuild && g_run.cacheFolder) {
    std::string folder = g_run.cacheFolder();
    if (!folder.empty()) {
      st.DataFolder = IncludeTrailingBackslash(folder);
      st.PluginDataFolder = st.DataFolder;  // the two move together
      RetargetMediaCache(fs, &g_run.cacheLocation, st.DataFolder, st.Stub.RevisionGuid, ctx.compress);
    }
  }
  ctx.dataFolder = st.DataFolder;
  ctx.workFolder = IncludeTrailingBackslash(st.TempFolder) + "voxl\\";
  std::string sfx = v.GetVariable("SFXPATH");
  // SFXPATH is used when it is set and EXEDIR otherwise, each with a trailing backslash.
  ctx.localFolder = IncludeTrailingBackslash(sfx.empty() ? v.GetVariable("EXEDIR") : sfx);
  ctx.offlineSource = st.StartDataFolder;
  ctx.revisionGuid = st.Stub.RevisionGuid;
  ctx.copyWebLock = v.GetVariable("COPYWEBLOCK");
  ctx.removing = IsTrue(v.GetVariable("REMOVE"));
  ctx.silent = v.Silent();
  ctx.mediaFileList = st.Stub.MediaFileList.Items();
  // The lambda looks up the launcher's stub each time it is called and does not capture it.
  ctx.pinnedDigest = [](const std::string& block) { return PinnedDigestOf(Launcher().Stub, block); };
  return ctx;
}

TMediaServices WinMediaServices() {
  TMediaServices s;
  s.fs = WinMediaFs();
  s.prepare = [fs = s.fs] { return PrepareFetch(fs); };
  s.download = [](TDownloadRequest& request) { return RunGrabMedia(request); };
  s.extract = [](const TBlockExtraction& job, bool* damaged) {
    std::string block = StripFinalExtension(ExtractFileName(job.archive));
    return RunExtractMedia(job, BuiltinText(15) + block, damaged);
  };
  s.copyOffline = RunCopyMedia;
  s.systemDownloader = SystemDownloaderEnabled;
  // Only the Cancel answer of the retry form stops the retry; any other answer goes on.
  s.askResume = [](bool* resume) { return ShowDownloadRetryForm(FormOwner(), *resume) != kRetryCancel; };
  // Only the No answer of the proxy form stops the retry.
  s.askProxy = [](TProxySettings& proxy) { return ShowProxyRetryForm(FormOwner(), proxy) != kRetryNo; };
  s.askExtract = ShowExtractForm;
  s.sha256 = Sha256OfFile;
  s.trace = [](const std::string& line) { Trace(line); };
  return s;
}

void FetchBlock(const std::string& block) {
  // The services are rebuilt for each fetch, so every fetch prepares its context from the current
  // variables.
  TMediaServices s = WinMediaServices();
  Trace("    Fetching media block " + block);
  FetchMediaBlock(s, g_run.fetch, block, g_run.urls, g_run.archivePath, g_run.resume, g_run.proxy, g_run.password);
}

class TWinMediaHost : public ILineMedia {
 public:
  void FetchLineMedia(size_t line) override {
    std::string block = Launcher().Stub.MediaAssignList.At(static_cast<long long>(line));
    // An empty assignment means the line has no media block, so nothing is fetched.
    if (block.empty()) return;
    try {
      FetchBlock(block);
    } catch (const TMediaFetchError& e) {
      Trace("    Media block " + block + " not fetched: " + e.what());
      throw TScriptError(e.what());
    }
  }
  void FetchMediaBlock(const std::string& block) override { FetchBlock(block); }
};

void WebMediaBlock(TCommandContext& c) {
  const std::string name = c.Raw(1);
  // The second parameter holds one URL per line.
  g_run.urls = SplitLines(c.Text(2));
  g_run.archivePath = Launcher().DataFolder + name + ".7zip";
  std::optional<std::string> password = UnscramblePassword(WebPasswordOf(c.Stub().WebPasswordList, name));
  // A stored password that cannot be unscrambled fails the command.
  if (!password) c.Fail("The stored password of web media block \"" + name + "\" is damaged");
  g_run.password = *password;
}

void Extract7ZipArchive(TCommandContext& c) {
  // Parameters: 1 is the archive, 2 the target folder, 3 the result variable's name, 4 the
  // password, 5 the overwrite flag and 6 a flag passed on to the archive library.
  const std::string archive = c.Path(1), target = c.Path(2), password = c.Text(4);
  std::string error;
  bool ok = RunDirectExtract(archive, target, password, IsTrue(c.Raw(5)), IsTrue(c.Raw(6)), &error);
  // A result is stored only when a result name is given: SUCCESS, or else the extraction's error
  // text.
  if (!c.Raw(3).empty()) c.StoreResultNamed(c.Raw(3), ok ? "SUCCESS" : error);
}

}  // namespace

void RegisterMediaCommands(TCommandTable& t) {
  t.Attach("Web Media Block", WebMediaBlock);
  t.Attach("Extract 7Zip Archive", Extract7ZipArchive);
}

ILineMedia& WinMediaHost(std::function<std::string()> cacheFolder) {
  // One host serves the whole process; each call only replaces the cache-folder source that later
  // fetches read.
  static TWinMediaHost host;
  g_run.cacheFolder = std::move(cacheFolder);
  return host;
}

}  // namespace tarn
