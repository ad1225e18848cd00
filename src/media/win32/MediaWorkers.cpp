/*
 * Runs media work (downloads, block extraction, offline copies and direct extraction) on a worker
 * thread while the calling user-interface thread waits. Each Run function packs its inputs and
 * results into shared state, wraps the work in a TMediaJob and hands the job to RunJob. RunJob
 * starts the thread, pumps messages and turns a confirmed cancel into the job's stop flag. Worker
 * bodies poll StopAsked, publish progress through the thread variables and wake the owner window.
 * An abandoned worker keeps running, so everything it touches lives behind shared pointers, and
 * results are read only after the worker has ended. WinMediaFs supplies the file operations that
 * the shared media rules use.
 */
#include "media/win32/MediaWorkers.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <memory>

#include "common/Strings.h"
#include "common/win32/MessagePump.h"
#include "common/win32/TraceLog.h"
#include "common/win32/WinFiles.h"
#include "media/MediaRules.h"
#include "media/win32/ArchiveWrapper.h"
#include "media/win32/Download.h"
#include "platform/Platform.h"
#include "platform/UserInterface.h"
#include "platform/Wow64.h"
#include "script/ScriptState.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

constexpr DWORD kWatchdogMs = 15000;  // how long a cancelled worker may take to end

// What a worker and its waiter share; the worker's thread keeps its own reference.
struct TMediaJob {
  // Runs on the worker thread and receives the job itself, so it can read stop and owner.
  std::function<void(TMediaJob&)> body;
  // Set once by RunJob on a confirmed cancel; worker bodies read it through StopAsked.
  std::atomic<bool> stop{false};
  // Filled in by RunJob before the thread starts, so worker progress can wake this window.
  HWND owner = nullptr;
};

DWORD WINAPI JobEntry(void* p) {
  // Takes ownership of the heap shared_ptr made by RunJob. This keeps the job alive until the body
  // returns, even after the waiter has abandoned it.
  std::unique_ptr<std::shared_ptr<TMediaJob>> job(static_cast<std::shared_ptr<TMediaJob>*>(p));
  try {
    (*job)->body(**job);
  } catch (...) {
    // A media worker reports through its result; nothing may escape the thread.
  }
  return 0;
}

HWND OwnerWindow() { return reinterpret_cast<HWND>(ScriptState().Wizard.nonModalWindow); }

// Wakes a user-interface thread that waits for messages; never blocks for long.
void Nudge(HWND w) {
  if (!w) return;
  DWORD_PTR r = 0;
  // A WM_NULL with a 250 ms timeout, aborted if the window hangs, makes a waiting message loop
  // return without holding the worker up for long.
  SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 250, &r);
}

using TWaitEnd = TMediaWaitEnd;

// Starts the job's worker and waits for it with the busy flag held, serving the
// windows (blocked on the thread in silent mode). A confirmed cancel asks the worker
// to stop; it has kWatchdogMs to end before it is abandoned.
TWaitEnd RunJob(const std::shared_ptr<TMediaJob>& job, DWORD watchdogMs = kWatchdogMs) {
  TBusyScope busy;
  job->owner = OwnerWindow();
  // This is the thread's own reference. JobEntry frees it, or it is freed here when the thread
  // cannot be created.
  auto* ref = new std::shared_ptr<TMediaJob>(job);
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, JobEntry, ref, 0, &id);
  if (!h) {
    delete ref;
    throw std::runtime_error("A media worker could not be started");
  }
  TVariableManager& vars = Variables();
  const bool silent = vars.Silent();
  bool cancelled = false;
  DWORD deadline = 0;
  TWaitEnd end = TWaitEnd::Ended;
  bool quit = false;  // WM_QUIT seen (and posted again for the loop above): no more pumping
  for (;;) {
    // Silent mode waits without pumping, so a cancel is never noticed there. After WM_QUIT the
    // loop polls every 50 ms without pumping. Otherwise it wakes when the thread ends, on any
    // input or after 50 ms.
    DWORD r = silent ? WaitForSingleObject(h, INFINITE)
              : quit ? WaitForSingleObject(h, 50)
                     : MsgWaitForMultipleObjects(1, &h, FALSE, 50, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    // A false answer from the pump, meaning WM_QUIT, also counts as a cancel.
    if (!silent && !quit && !PumpPendingMessages()) quit = cancelled = true;
    // Only the -1 answer of CancelRequested is taken as a confirmed cancel; other answers keep
    // waiting.
    if (!cancelled && !silent && CancelRequested() == -1) cancelled = true;
    // Because of exchange, the deadline is set only on the first cancelled pass; later passes keep
    // it.
    if (cancelled && !job->stop.exchange(true)) deadline = GetTickCount() + watchdogMs;
    // The signed difference keeps the test right when GetTickCount wraps. At tick 4294967000 with
    // 15000 ms, the deadline wraps to 14704, and the worker is abandoned once the tick reaches
    // 14704.
    if (cancelled && static_cast<int32_t>(GetTickCount() - deadline) >= 0) {
      end = TWaitEnd::Abandoned;
      break;
    }
  }
  CloseHandle(h);
  // A worker that ended after a cancel is reported as Cancelled, not as Ended.
  if (end != TWaitEnd::Abandoned && cancelled) end = TWaitEnd::Cancelled;
  if (IUserInterface* ui = Platform().ui) ui->RefreshWorkEnded();
  return end;
}

// The work stops when either the job's own stop flag is set or a work cancel is recorded in the
// variables.
bool StopAsked(const TMediaJob& job) { return job.stop.load() || WorkCancelled(Variables()); }

// The archive library's progress for a worker: published, owner woken, stop answered.
struct TExtractProgress {
  TMediaJob* job;
  std::string prefix;  // "Extracting Web Media: BLOCK" + CR, or empty
};

bool ExtractProgress(void* context, const char* entry, uint64_t done, uint64_t total) {
  auto* p = static_cast<TExtractProgress*>(context);
  int pct = WorkPercentage(done, total);
  PublishProgress(Variables(), p->prefix + ProgressLine(entry ? entry : "", pct), 0, 100, pct);
  Nudge(p->job->owner);
  // The archive library goes on only while this returns true.
  return !StopAsked(*p->job);
}

std::string LongPathOf(const std::string& path) {
  char buf[MAX_PATH * 2];
  DWORD n = GetLongPathNameA(path.c_str(), buf, sizeof buf);
  // The given path is returned unchanged when the call fails or when n is at least the buffer
  // size, which means the long form did not fit.
  return n > 0 && n < sizeof buf ? std::string(buf, n) : path;
}

}  // namespace

TMediaWaitEnd RunMediaWork(std::function<void(const std::function<bool()>& stopAsked)> body, unsigned watchdogMs) {
  auto job = std::make_shared<TMediaJob>();
  // The body sees only a stop query, which is bound to this job's flag and to the variables'
  // cancel.
  job->body = [body = std::move(body)](TMediaJob& self) { body([&self] { return StopAsked(self); }); };
  return RunJob(job, watchdogMs);
}

void ApplyCompression(const std::string& path, bool on) {
  // FILE_FLAG_BACKUP_SEMANTICS lets the same call open a folder as well as a file.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A path that cannot be opened is left as it is, and the result of the control call is not
  // checked.
  if (h == INVALID_HANDLE_VALUE) return;
  USHORT format = on ? 2 : 0;  // COMPRESSION_FORMAT_LZNT1 : COMPRESSION_FORMAT_NONE
  DWORD got = 0;
  DeviceIoControl(h, 0x9C040 /* FSCTL_SET_COMPRESSION */, &format, sizeof format, nullptr, 0, &got, nullptr);
  CloseHandle(h);
}

TMediaFs WinMediaFs() {
  TMediaFs o;
  o.list = [](const std::string& folder, std::vector<std::string>* folders, std::vector<std::string>* files) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((IncludeTrailingBackslash(folder) + "*").c_str(), &fd);
    // A missing or unreadable folder leaves both lists untouched.
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? folders : files)->push_back(n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  };
  o.fileExists = [](const std::string& p) { return FileExists(p); };
  o.folderExists = [](const std::string& p) { return DirectoryExists(ExcludeTrailingBackslash(p)); };
  o.fileSize = [](const std::string& p) -> int64_t {
    WIN32_FILE_ATTRIBUTE_DATA d;
    // -1 stands for a missing path or a folder.
    if (!GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, &d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return -1;
    // Joins the two 32-bit halves; for example, high 1 and low 0 give 4294967296.
    return (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  };
  o.createFolders = [](const std::string& p) { return ForceDirectories(ExcludeTrailingBackslash(p)); };
  o.moveFile = [](const std::string& a, const std::string& b) { return MoveFileA(a.c_str(), b.c_str()) != 0; };
  o.copyFile = [](const std::string& a, const std::string& b, bool overwrite) {
    // The target's attributes are cleared so a read-only file can be replaced. The last CopyFileA
    // argument makes the copy fail on an existing target only when overwrite is off.
    if (overwrite) SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_NORMAL);
    return CopyFileA(a.c_str(), b.c_str(), overwrite ? FALSE : TRUE) != 0;
  };
  o.deleteFile = [](const std::string& p) {
    // Attributes are cleared first so read-only files can be deleted; a failed delete is not
    // reported.
    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(p.c_str());
  };
  o.removeFolder = [](const std::string& p) {
    std::string f = ExcludeTrailingBackslash(p);
    SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    return RemoveDirectoryA(f.c_str()) != 0;
  };
  o.createEmptyFile = [](const std::string& p) {
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  };
  o.compress = [](const std::string& p, bool on) { ApplyCompression(ExcludeTrailingBackslash(p), on); };
  return o;
}

TWorkOutcome RunGrabMedia(const TDownloadRequest& request) {
  // The request lives with the worker: an abandoned download still has it.
  auto copy = std::make_shared<TDownloadRequest>(request);
  auto ok = std::make_shared<bool>(false);
  auto job = std::make_shared<TMediaJob>();
  job->body = [copy, ok](TMediaJob& self) { *ok = GrabMedia(*copy, self.stop); };
  TWaitEnd end = RunJob(job);
  // Both Cancelled and Abandoned come back as Cancelled, and *ok is read only when the worker has
  // ended.
  if (end != TWaitEnd::Ended) return TWorkOutcome::Cancelled;
  return *ok ? TWorkOutcome::Done : TWorkOutcome::Failed;
}

TWorkOutcome RunExtractMedia(const TBlockExtraction& jobIn, const std::string& statusPrefix, bool* damaged) {
  struct TState {
    TBlockExtraction job;
    TExtractProgress progress;
    TBlockExtractionResult result;
  };
  auto state = std::make_shared<TState>();
  state->job = jobIn;
  // Every progress line starts with this prefix and a carriage return, the same prefix + CR form
  // that download status uses.
  state->progress.prefix = statusPrefix + "\r";
  auto job = std::make_shared<TMediaJob>();
  job->body = [state](TMediaJob& self) {
    // This points at the job that JobEntry keeps alive, so it stays valid for the whole body.
    state->progress.job = &self;
    state->job.stopped = [&self] { return StopAsked(self); };
    state->result = ExtractWebBlock(WinMediaFs(), state->job,
                                    [&](const std::string& a, const std::string& pw, const std::string& target,
                                        std::string* error) {
                                      // Each archive is extracted with both flags true and reports
                                      // through ExtractProgress, which publishes progress and
                                      // answers stop.
                                      return ExtractArchiveEntries(a, pw, target, true, true, error, ExtractProgress,
                                                                   &state->progress);
                                    });
  };
  TWaitEnd end = RunJob(job);
  if (end != TWaitEnd::Ended) return TWorkOutcome::Cancelled;
  *damaged = state->result.damaged;
  // A failure without error text is not traced.
  if (!state->result.ok && !state->result.error.empty())
    Trace("    Media block extraction failed: " + state->result.error);
  return state->result.ok ? TWorkOutcome::Done : TWorkOutcome::Failed;
}

TWorkOutcome RunCopyMedia(const std::string& source, const std::string& dest, bool compress) {
  struct TState {
    std::string source, dest, copyWebLock, sfx;
    bool compress = false, ok = false;
  };
  auto state = std::make_shared<TState>();
  TVariableManager& vars = Variables();
  state->source = source;
  state->dest = dest;
  state->compress = compress;
  state->copyWebLock = vars.GetVariable("COPYWEBLOCK");
  // The self-extractor path stays empty unless both SFXPATH and SFXFILE are set, and SFXPATH is
  // turned into its long form. All variables are read here, on the waiting thread, before the
  // worker starts.
  state->sfx = vars.GetVariable("SFXPATH").empty() || vars.GetVariable("SFXFILE").empty()
                   ? std::string()
                   : IncludeTrailingBackslash(LongPathOf(vars.GetVariable("SFXPATH"))) + vars.GetVariable("SFXFILE");
  auto job = std::make_shared<TMediaJob>();
  job->body = [state](TMediaJob& self) {
    TMediaFs fs = WinMediaFs();
    state->ok = CopyOfflineMedia(fs, state->source, state->dest, state->compress, [&](int pct, const std::string& t) {
      PublishProgress(Variables(), t, 0, 100, pct);
      Nudge(self.owner);
      return !StopAsked(self);
    });
    // The self-extractor is copied into the COPYWEBLOCK folder only after a successful copy, only
    // when both paths are known, and only when its size differs.
    if (state->ok && !state->copyWebLock.empty() && !state->sfx.empty())
      CopyIfSizeDiffers(fs, state->sfx, IncludeTrailingBackslash(state->copyWebLock) + ExtractFileName(state->sfx),
                        state->compress);
  };
  TWaitEnd end = RunJob(job);
  if (end != TWaitEnd::Ended) return TWorkOutcome::Cancelled;
  return state->ok ? TWorkOutcome::Done : TWorkOutcome::Failed;
}

bool RunDirectExtract(const std::string& archive, const std::string& target, const std::string& password,
                      bool overwrite, bool libraryFlag, std::string* error) {
  struct TState {
    std::string archive, target, password, error;
    bool overwrite = false, libraryFlag = false, ok = false;
    TExtractProgress progress;
  };
  auto state = std::make_shared<TState>();
  *state = TState{archive, target, password, {}, overwrite, libraryFlag, false, {}};
  auto job = std::make_shared<TMediaJob>();
  job->body = [state](TMediaJob& self) {
    // Held for the whole body on the worker's own thread.
    TRedirectionOff redirection;
    state->progress.job = &self;
    // The target folder and its parents are created before the extraction starts.
    ForceDirectories(ExcludeTrailingBackslash(state->target));
    state->ok = ExtractArchiveEntries(state->archive, state->password, state->target, state->libraryFlag,
                                      state->overwrite, &state->error, ExtractProgress, &state->progress);
  };
  TWaitEnd end = RunJob(job);
  // An abandoned worker may still be writing its state, so its error is not read. A cancelled
  // worker has ended, so its own result and error are returned.
  if (end == TWaitEnd::Abandoned) {
    *error = "The extraction did not stop when it was cancelled";
    return false;
  }
  *error = state->error;
  return state->ok;
}

}  // namespace tarn
