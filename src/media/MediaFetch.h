// `FetchMediaBlock`: bringing one media block into the data folder, with its
// retries, forms and errors. The decisions live here; everything that touches the
// system (workers, forms, the downloader, the file system) comes in through
// TMediaServices, which the Windows composition fills and the native tests fake.
#pragma once
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/DownloadRules.h"
#include "media/MediaTree.h"

namespace tarn {

// How a worker the fetch waited for ended.
enum class TWorkOutcome { Done, Failed, Cancelled };

// What `ToruExtract` answered.
enum class TExtractAnswer { Cancel, Extract, Download };

// The state of the run the fetch reads after re-targeting the data folder.
struct TFetchContext {
  std::string dataFolder;     // with a trailing backslash
  std::string workFolder;     // system temporary folder + "voxl\"
  std::string localFolder;    // SFXPATH, else EXEDIR (trailing backslash)
  std::string offlineSource;  // the setup folder's "data\" folder as at start-up
  std::string revisionGuid;   // the block marker's name
  std::string copyWebLock;    // COPYWEBLOCK
  bool removing = false;      // REMOVE is true
  bool silent = false;
  bool compress = false;      // VOXL_COMPRESS_INSTALLER_CACHE
  bool webBuild = true;
  std::vector<std::string> mediaFileList;
  std::function<std::string(const std::string& block)> pinnedDigest;  // empty: not pinned
};

struct TMediaServices {
  TMediaFs fs;
  // Re-targets the data folder (web builds) and reports the run's state.
  std::function<TFetchContext()> prepare;
  // The download engines plug in here (`TGrabMedia`): they fetch the archive from the
  // first URL that works into request.target.
  std::function<TWorkOutcome(TDownloadRequest& request)> download;
  // `TExtractMedia` started and waited for; a cancel pending when it ended is Cancelled.
  std::function<TWorkOutcome(const TBlockExtraction& job, bool* damaged)> extract;
  // `TCopyMedia` started and waited for: offline source folder -> data folder.
  std::function<TWorkOutcome(const std::string& source, const std::string& dest, bool compress)> copyOffline;
  // Whether the system downloader is still in use (ToruProxyEx) or not (ToruProxy).
  std::function<bool()> systemDownloader;
  // `ToruProxyEx`: false for Cancel; otherwise *resume is the choice.
  std::function<bool(bool* resume)> askResume;
  // `ToruProxy` with the fields filled from `proxy`: false for No; else proxy := fields.
  std::function<bool(TProxySettings& proxy)> askProxy;
  // `ToruExtract`.
  std::function<TExtractAnswer()> askExtract;
  std::function<std::string(const std::string& path)> sha256;  // digest of a file, lower-case hex
  std::function<void(const std::string&)> trace;
};

// Per-run state of the fetch: the failed local archives.
struct TFetchState {
  std::set<std::string> failedLocalArchives;  // upper-cased paths
};

// The error a fetch ends with (built-in text 12, 14 or 16).
class TMediaFetchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fetches block `block` ("OFFLINE\" or a web block name with its final backslash).
// Returns when the block is present; raises TMediaFetchError otherwise.
void FetchMediaBlock(const TMediaServices& services, TFetchState& state, const std::string& block,
                     const std::vector<std::string>& urls, const std::string& archivePath, bool& resume,
                     TProxySettings& proxy, const std::string& archivePassword);

}  // namespace tarn
