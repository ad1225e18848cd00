// The media workers on their threads: `TDirectExtractMedia` (the command's
// extraction), `TExtractMedia` (a web block) and `TCopyMedia` (the offline media),
// and the file-system operations they share.
//
// A media worker holds its request through shared ownership. When the user cancels,
// the worker is asked to stop and gets 15 seconds to do so; one that is still busy
// then is abandoned (never killed): the wait ends as a cancel and the worker finishes
// later on its own request, touching nothing of the waiting side.
#pragma once
#include <functional>
#include <string>

#include "media/MediaFetch.h"

namespace tarn {

// How a wait for a media worker ended.
enum class TMediaWaitEnd { Ended, Cancelled, Abandoned };
// Runs `body` on a media worker and waits for it as every media command does (busy
// flag held, windows served, a confirmed cancel passed on through `stopAsked`).
// A worker still running `watchdogMs` after the cancel is abandoned.
TMediaWaitEnd RunMediaWork(std::function<void(const std::function<bool()>& stopAsked)> body,
                           unsigned watchdogMs = 15000);

// Win32 (ANSI) file-system operations for the media tree work.
TMediaFs WinMediaFs();
// `ApplyCompression`: NTFS (LZNT1) compression on or off for a file or folder; failures ignored.
void ApplyCompression(const std::string& path, bool on);

// `TExtractMedia`: one web block through the archive library into the work folder
// and on into the data folder. Cancelled when a cancel was confirmed while it ran.
TWorkOutcome RunExtractMedia(const TBlockExtraction& job, const std::string& statusPrefix, bool* damaged);
// `TGrabMedia`: the archive downloaded from the first of the request's URLs that works.
TWorkOutcome RunGrabMedia(const TDownloadRequest& request);
// `TCopyMedia`: the setup's offline and merge-module media into the data folder.
TWorkOutcome RunCopyMedia(const std::string& source, const std::string& dest, bool compress);

// `TDirectExtractMedia`: an archive into `target`, redirection off on its thread.
// True on success; otherwise `error` holds the wrapper's text.
bool RunDirectExtract(const std::string& archive, const std::string& target, const std::string& password,
                      bool overwrite, bool libraryFlag, std::string* error);

}  // namespace tarn
