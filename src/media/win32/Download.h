// Downloading one web media archive, with the two engines: the system downloader
// (URL monikers, used while it is available) and the engine's own HTTP client
// over Winsock (HTTP/1.0, resume with Range, proxy, Basic authentication).
//
// Both run on the calling thread (the download worker): the system downloader
// reports through a status callback on that thread, so no hidden window is
// needed to receive its events. Cancelling is cooperative: the progress callback
// answers false, the system download is aborted from its status callback and the
// HTTP client closes its socket.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "media/DownloadRules.h"

namespace tarn {

// Progress of one download: the percentage (-1 while the total is unknown or the
// report carries no position; an empty text with -1 is only a "still there?"
// question asked while no data arrives) and the status text. Answers whether to go on.
using TDownloadProgress = std::function<bool(int percent, const std::string& text)>;

// Downloads `url` into `target`. With the system downloader flag set the system
// downloader is tried first; the HTTP client is used when it is unavailable (the
// flag is then cleared for the rest of the run) or when URL credentials cannot
// be handed to it. True when the whole file arrived.
bool DownloadFile(const std::string& url, const std::string& target, const TProxySettings& proxy, bool resume,
                  const TDownloadProgress& progress);

// The HTTP client alone.
bool HttpDownloadFile(const std::string& url, const std::string& target, const TProxySettings& proxy, bool resume,
                      const TDownloadProgress& progress);

// The process-wide system downloader flag: true at start-up, cleared for good
// when the system downloader cannot be used.
bool SystemDownloaderEnabled();
void DisableSystemDownloader();

// The body of the download worker: creates the target's folder and tries each
// URL in order until one succeeds, publishing status prefix + CR + status text
// (range 0..100) through the thread variables. `cancel` set stops it.
bool GrabMedia(const TDownloadRequest& request, const std::atomic<bool>& cancel);

}  // namespace tarn
