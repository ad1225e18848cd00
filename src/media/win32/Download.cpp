/*
 * Downloads media files with two engines: the system URL downloader, loaded from urlmon at run
 * time, and a small HTTP client built on non-blocking sockets. DownloadFile uses the system
 * downloader while it is enabled and falls back to the HTTP client when that path reports it
 * cannot be used; once disabled, it stays off for the process. The HTTP client first asks HEAD for
 * the total size, then sends a GET, optionally from a resume offset, following redirects and
 * writing the body to the target file while a stall guard limits idle waiting. GrabMedia tries
 * each URL of a request in turn, publishes the progress text and checks a shared cancel flag in
 * every progress call.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <urlmon.h>

#include "media/win32/Download.h"

#include <cstring>
#include <optional>

#include "common/Strings.h"
#include "common/win32/SystemLibraries.h"
#include "common/win32/WinFiles.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// Starts true; DisableSystemDownloader only ever sets it to false.
std::atomic<bool> g_systemDownloader{true};
// The cache file the last system download reported (status 14).
std::string g_lastCacheFile;

// Returns -1 for a missing path and for a folder. The size is assembled from its two 32-bit
// halves.
int64_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return -1;
  if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// The first 6 bytes are used to tell an archive from an error page.
std::string FirstBytes(const std::string& path) {
  std::string data;
  ReadFileRange(path, 0, 6, &data);
  return data;
}

// ---------------------------------------------------------------- HTTP client

constexpr int kMaxRedirects = 10;
// This is both the idle-second limit of TStallGuard and the number of one-second send waits
// SendAll allows in a row.
constexpr int kStallSeconds = 60;

// The static initializer runs once, so a failed startup stays failed for the whole process.
bool EnsureWinsock() {
  static const bool ok = [] {
    WSADATA d;
    return SocketApi().bound && SocketApi().WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  return ok;
}

// Owns at most one socket. It is closed on destruction and after each failed connect, and the
// class cannot be copied.
class TConnection {
 public:
  TConnection() = default;
  ~TConnection() { Close(); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // IPv4 only. Each resolved address is tried until one connects; failed sockets are closed, so
  // socket_ stays INVALID_SOCKET when none connects.
  bool Open(const std::string& host, int port) {
    if (!EnsureWinsock()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (SocketApi().getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
    for (addrinfo* a = found; a; a = a->ai_next) {
      socket_ = SocketApi().socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (socket_ == INVALID_SOCKET) continue;
      if (SocketApi().connect(socket_, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) break;
      Close();
    }
    SocketApi().freeaddrinfo(found);
    if (socket_ == INVALID_SOCKET) return false;
    // Non-blocking from here on: a receive that finds data costs one call, and
    // waiting happens in select, one second at a time, so a cancel is seen.
    u_long on = 1;
    // The receive buffer is raised to 4 MiB before the socket is switched to non-blocking.
    int buffer = 4 << 20;
    SocketApi().setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    return SocketApi().ioctlsocket(socket_, FIONBIO, &on) == 0;
  }
  void Close() {
    if (socket_ != INVALID_SOCKET) SocketApi().closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  // Each would-block waits up to a second. After 60 such waits in a row without a byte sent, the
  // send fails; any sent byte resets the count.
  bool SendAll(const std::string& data) {
    size_t done = 0;
    int waits = 0;
    while (done < data.size()) {
      int n = SocketApi().send(socket_, data.data() + done, static_cast<int>(data.size() - done), 0);
      if (n > 0) {
        done += static_cast<size_t>(n);
        waits = 0;
        continue;
      }
      if (n < 0 && SocketApi().WSAGetLastError() == WSAEWOULDBLOCK && ++waits <= kStallSeconds) {
        Wait(false);
        continue;
      }
      return false;
    }
    return true;
  }
  // Receives what is there: > 0 bytes, 0 at an orderly end, -1 on an error,
  // -2 when nothing arrived within a second.
  int Receive(char* buffer, int size) {
    int n = SocketApi().recv(socket_, buffer, size, 0);
    if (n >= 0) return n;
    if (SocketApi().WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    // There is one wait of up to a second and a single retry. If it is still blocked, -2 lets the
    // caller count it as a stall second.
    if (!Wait(true)) return -2;
    n = SocketApi().recv(socket_, buffer, size, 0);
    if (n >= 0) return n;
    return SocketApi().WSAGetLastError() == WSAEWOULDBLOCK ? -2 : -1;
  }

 private:
  // Up to a second until the socket is readable (or writable); false when not.
  bool Wait(bool read) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket_, &set);
    timeval wait{1, 0};
    // Winsock ignores select's first argument.
    return SocketApi().select(0, read ? &set : nullptr, read ? nullptr : &set, nullptr, &wait) > 0;
  }
  SOCKET socket_ = INVALID_SOCKET;
};

// Asks whether to go on while no data arrives; false after the stall limit too.
class TStallGuard {
 public:
  // The guard keeps a reference, so the progress function must outlive it; in HttpDownloadFile
  // both are locals of the same call.
  explicit TStallGuard(const TDownloadProgress& progress) : progress_(progress) {}
  bool StillWaiting() {
    // Each -2 from Receive stands for about a second, so the count approximates idle seconds, and
    // beyond 60 the guard gives up. The progress function is asked with -1 and an empty text,
    // which lets the caller cancel while waiting.
    if (++idleSeconds_ > kStallSeconds) return false;
    return !progress_ || progress_(-1, std::string());
  }
  // Any arriving data resets the idle count.
  void Data() { idleSeconds_ = 0; }

 private:
  const TDownloadProgress& progress_;
  int idleSeconds_ = 0;
};

// Sends the request and reads the answer's head; `body` gets the body bytes that
// came with it.
std::optional<THttpResponseHead> Exchange(TConnection& c, const THttpRequest& r, TStallGuard& guard,
                                          std::string* body) {
  auto [host, port] = ConnectTarget(r);
  if (!c.Open(host, port) || !c.SendAll(BuildHttpRequest(r))) return std::nullopt;
  std::string data;
  char buffer[4096];
  for (;;) {
    // The head ends at the first empty line; everything after it is body that arrived early.
    size_t end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      *body = data.substr(end + 4);
      // The head is passed with its last line's CRLF included: a blank line found at 100 gives
      // substr(0, 102).
      return ParseResponseHead(std::string_view(data).substr(0, end + 2));
    }
    // A head that grows past 64 KiB without an empty line is refused.
    if (data.size() > 65536) return std::nullopt;
    int n = c.Receive(buffer, sizeof buffer);
    if (n == -2) {
      if (!guard.StillWaiting()) return std::nullopt;
      continue;
    }
    // An orderly close or an error before the head is complete fails the exchange.
    if (n <= 0) return std::nullopt;
    guard.Data();
    data.append(buffer, static_cast<size_t>(n));
  }
}

THttpRequest MakeRequest(const std::string& url, const TUrlCredentials& cred, const TProxySettings& proxy,
                         const char* method, int64_t rangeStart) {
  THttpRequest r;
  r.method = method;
  r.url = url;
  // An unparsable URL leaves `parts` at its defaults.
  if (auto parts = ParseHttpUrl(url)) r.parts = *parts;
  // Credentials are sent only when the URL contained them.
  r.user = cred.found ? cred.user : std::string();
  r.password = cred.found ? cred.password : std::string();
  r.proxy = proxy;
  r.rangeStart = rangeStart;
  return r;
}

class TOutputFile {
 public:
  ~TOutputFile() { Close(); }
  // OPEN_ALWAYS keeps existing content, and the file is then cut at `offset`. A resume therefore
  // keeps the bytes before the offset and drops anything after it, and an offset of 0 empties the
  // file.
  bool Open(const std::string& path, int64_t offset) {
    file_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
  }
  bool Write(const char* data, size_t size) {
    DWORD written = 0;
    // A short write counts as a failure.
    return WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
  }
  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// ---------------------------------------------------------- system downloader

// {79EAC9C1-BAF9-11CE-8C82-00AA004BA90B}
const GUID kIidBindStatusCallback = {0x79eac9c1, 0xbaf9, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};
// QueryInterface answers this IID together with the callback's own IID.
const GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Converts through the ANSI code page. The length n includes the terminator, which the resize
// removes.
std::string Narrow(LPCWSTR text) {
  if (!text || !*text) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

// The status callback of one system download. It lives on the caller's stack
// for the duration of the call; the reference count only satisfies COM.
class TBindStatus final : public IBindStatusCallback {
 public:
  explicit TBindStatus(const TDownloadProgress& progress) : progress_(progress) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, kIidUnknown) || IsEqualGUID(riid, kIidBindStatusCallback)) {
      *out = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  // Release never deletes the object: it is a stack local that lives as long as the download call.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG position, ULONG maximum, ULONG code, LPCWSTR status) override {
    std::string extra = Narrow(status);
    // The cache-file status carries the file's path in its status text.
    if (static_cast<int>(code) == kStatusCacheFileAvailable) cacheFile = extra;
    // For status 5 and the end-of-download status, a nonzero maximum is kept as the announced size
    // for the later completeness check.
    if (maximum > 0 && (code == 5 || static_cast<int>(code) == kStatusEndDownloadData)) announced = maximum;
    int percent = -1;
    std::string text = SystemStatusText(static_cast<int>(code), position, maximum, extra, &percent);
    // A false answer from progress aborts the binding. `aborted` records it, so the outcome is a
    // failure whatever the HRESULT says.
    if (progress_ && !progress_(percent, text)) {
      aborted = true;
      return E_ABORT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  std::string cacheFile;
  int64_t announced = 0;
  bool aborted = false;

 private:
  const TDownloadProgress& progress_;
  LONG refs_ = 1;
};

using TDownloadToCacheFile = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPSTR, DWORD, DWORD, LPBINDSTATUSCALLBACK);
using TDownloadToFile = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPCSTR, DWORD, LPBINDSTATUSCALLBACK);
using TInternetSetOption = BOOL(WINAPI*)(void*, DWORD, void*, DWORD);
constexpr DWORD kOptionUserName = 28;
constexpr DWORD kOptionPassword = 29;

// Failed is final for this URL; UseHttpClient tells DownloadFile to retry the same download with
// the HTTP client.
enum class TSystemOutcome { Done, Failed, UseHttpClient };

// URL credentials handed to the system downloader for one download, and taken
// back afterwards.
class TSystemCredentials {
 public:
  // Clears both options after the download, and only when Set was called.
  ~TSystemCredentials() {
    if (set_) {
      char empty[1] = "";
      setOption_(nullptr, kOptionUserName, empty, 0);
      setOption_(nullptr, kOptionPassword, empty, 0);
    }
  }
  // False when the options could not be set.
  bool Set(TInternetSetOption setOption, std::string user, std::string password) {
    setOption_ = setOption;
    bool ok = setOption(nullptr, kOptionUserName, user.data(), static_cast<DWORD>(user.size())) != FALSE;
    // The password option is attempted even when the user name failed. set_ is true either way, so
    // the destructor clears both.
    ok = setOption(nullptr, kOptionPassword, password.data(), static_cast<DWORD>(password.size())) != FALSE && ok;
    set_ = true;
    return ok;
  }

 private:
  TInternetSetOption setOption_ = nullptr;
  bool set_ = false;
};

TSystemOutcome SystemDownload(const std::string& url, const std::string& target, bool resume,
                              const TDownloadProgress& progress) {
  // g_lastCacheFile carries over between calls; only a call that is not resuming deletes and
  // forgets it.
  if (!resume && !g_lastCacheFile.empty()) {
    DeleteFileA(g_lastCacheFile.c_str());
    g_lastCacheFile.clear();
  }
  HMODULE urlmon = LoadLibraryA("urlmon.dll");
  auto toCache = urlmon ? reinterpret_cast<TDownloadToCacheFile>(
                              reinterpret_cast<void*>(GetProcAddress(urlmon, "URLDownloadToCacheFileA")))
                        : nullptr;
  auto toFile = urlmon ? reinterpret_cast<TDownloadToFile>(
                             reinterpret_cast<void*>(GetProcAddress(urlmon, "URLDownloadToFileA")))
                       : nullptr;
  // A missing export switches the system downloader off for the rest of the process and hands this
  // download to the HTTP client.
  if (!toCache || !toFile) {
    DisableSystemDownloader();
    return TSystemOutcome::UseHttpClient;
  }
  TUrlCredentials cred = SplitUrlCredentials(url);
  TSystemCredentials credentials;
  if (cred.found) {
    HMODULE wininet = LoadLibraryA("wininet.dll");
    auto setOption = wininet ? reinterpret_cast<TInternetSetOption>(
                                   reinterpret_cast<void*>(GetProcAddress(wininet, "InternetSetOptionA")))
                             : nullptr;
    if (!setOption) {
      DisableSystemDownloader();
      return TSystemOutcome::UseHttpClient;
    }
    // Without its credentials the download would run unauthenticated: the HTTP
    // client sends them itself.
    if (!credentials.Set(setOption, cred.user, cred.password)) return TSystemOutcome::UseHttpClient;
  }

  // COM is uninitialized only when this call's initialization succeeded, which keeps the calls
  // balanced and leaves a thread in another apartment mode alone.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  TBindStatus status(progress);
  char cachePath[MAX_PATH + 1] = {};
  // The URL is used with its credentials split off; they travel through the internet options
  // instead.
  HRESULT hr = toCache(nullptr, cred.url.c_str(), cachePath, MAX_PATH, 0, &status);
  if (SUCCEEDED(com)) CoUninitialize();
  // The path the call wrote is preferred; otherwise the one reported through the status callback
  // is used.
  std::string cache = cachePath[0] ? std::string(cachePath) : status.cacheFile;
  // The cache file is remembered even when the download fails, so the next call that is not
  // resuming can delete it.
  if (!status.cacheFile.empty()) g_lastCacheFile = status.cacheFile;
  else if (!cache.empty()) g_lastCacheFile = cache;
  if (FAILED(hr) || status.aborted || cache.empty()) return TSystemOutcome::Failed;

  // The cache file becomes the target.
  if (!SameText(cache, target)) {
    DeleteFileA(target.c_str());
    ForceDirectories(ExtractFilePath(target));
    if (!CopyFileA(cache.c_str(), target.c_str(), FALSE)) return TSystemOutcome::Failed;
  }
  // The system downloader also "succeeds" with an error page or a cut transfer.
  std::string head = FirstBytes(target);
  // SystemDownloadSucceeded decides from the target's size, the announced size and the first
  // bytes.
  if (SystemDownloadSucceeded(true, FileSizeOf(target), status.announced, head)) return TSystemOutcome::Done;
  // A partial archive can still be resumed; anything else would corrupt a resume.
  if (!HasArchiveSignature(head)) DeleteFileA(target.c_str());
  return TSystemOutcome::Failed;
}

}  // namespace

bool SystemDownloaderEnabled() { return g_systemDownloader.load(); }
void DisableSystemDownloader() { g_systemDownloader.store(false); }

// The total size found by HEAD is used only for progress; the GET alone decides the result.
bool HttpDownloadFile(const std::string& url, const std::string& target, const TProxySettings& proxy, bool resume,
                      const TDownloadProgress& progress) {
  TUrlCredentials cred = SplitUrlCredentials(url);
  std::string current = cred.url;
  TStallGuard guard(progress);
  // A missing target counts as 0 existing bytes.
  int64_t existing = FileSizeOf(target);
  if (existing < 0) existing = 0;
  int64_t total = 0;

  // HEAD: the size of the whole file; a refusal ends the download. Errors of the
  // request itself are ignored.
  for (int hops = 0; hops <= kMaxRedirects; ++hops) {
    TConnection c;
    std::string body;
    auto head = Exchange(c, MakeRequest(current, cred, proxy, "HEAD", -1), guard, &body);
    // When HEAD yields no head, total simply stays 0.
    if (!head) break;
    if (ClassifyAnswer(*head, -1) == TAnswer::Redirect) {
      current = ResolveLocation(current, head->location);
      continue;
    }
    // A status of 400 or more on HEAD ends the whole download without a GET.
    if (head->status >= 400) return false;
    total = head->contentLength.value_or(0);
    break;
  }

  TResumePlan plan = PlanResume(existing, resume);
  int64_t rangeStart = plan.ranged ? plan.start : -1;
  // One more hop than HEAD is allowed, which leaves room for a RestartWhole retry.
  for (int hops = 0; hops <= kMaxRedirects + 1; ++hops) {
    TConnection c;
    std::string pending;
    auto head = Exchange(c, MakeRequest(current, cred, proxy, "GET", rangeStart), guard, &pending);
    if (!head) return false;
    int64_t offset = 0;
    switch (ClassifyAnswer(*head, rangeStart)) {
      case TAnswer::Redirect:
        current = ResolveLocation(current, head->location);
        continue;
      case TAnswer::Failure:
        return false;
      case TAnswer::RestartWhole:
        // A restart only makes sense after a range request. It then asks again for the whole file;
        // without a range it fails.
        if (rangeStart < 0) return false;
        rangeStart = -1;
        continue;
      case TAnswer::Whole:
        offset = 0;  // also when a range was asked for and ignored
        break;
      case TAnswer::Partial:
        offset = rangeStart;
        break;
    }
    // A total announced by the GET replaces the one from HEAD.
    if (int64_t announced = AnnouncedTotal(*head); announced > 0) total = announced;
    std::optional<int64_t> expected = ExpectedBody(*head);

    TOutputFile file;
    if (!file.Open(target, offset)) return false;
    int64_t received = offset, body = 0;
    bool orderly = false;
    auto take = [&](const char* data, size_t size) {
      // Bytes beyond the expected body are cut: with expected 1000, body 900 and a 300-byte chunk,
      // only 100 bytes are written.
      if (expected && body + static_cast<int64_t>(size) > *expected) size = static_cast<size_t>(*expected - body);
      if (size == 0) return true;
      if (!file.Write(data, size)) return false;
      body += static_cast<int64_t>(size);
      received += static_cast<int64_t>(size);
      // `received` includes the resume offset, so the percentage covers the whole file.
      return !progress || progress(DownloadPercent(received, total), ReceivedText(received, total));
    };
    // Body bytes that arrived with the head are written first.
    if (!take(pending.data(), pending.size())) return false;
    std::string buffer(1024 * 1024, '\0');
    // With a known body length the loop stops as soon as that length is reached; otherwise it
    // reads until the peer closes or an error occurs.
    while (!(expected && body >= *expected)) {
      int n = c.Receive(buffer.data(), static_cast<int>(buffer.size()));
      if (n == -2) {
        if (!guard.StillWaiting()) return false;
        continue;
      }
      // 0 means an orderly close and -1 an error; both end the loop.
      if (n == 0) orderly = true;
      if (n <= 0) break;
      guard.Data();
      if (!take(buffer.data(), static_cast<size_t>(n))) return false;
    }
    // Reaching the expected length counts as an orderly end even without a close.
    if (expected && body >= *expected) orderly = true;
    return TransferComplete(body, expected, orderly);
  }
  // Reached only when redirects and restarts use up every hop.
  return false;
}

bool DownloadFile(const std::string& url, const std::string& target, const TProxySettings& proxy, bool resume,
                  const TDownloadProgress& progress) {
  // Failed from the system downloader is final, and the HTTP client is not tried then.
  if (SystemDownloaderEnabled()) {
    switch (SystemDownload(url, target, resume, progress)) {
      case TSystemOutcome::Done:
        return true;
      case TSystemOutcome::Failed:
        return false;
      case TSystemOutcome::UseHttpClient:
        break;
    }
  }
  return HttpDownloadFile(url, target, proxy, resume, progress);
}

bool GrabMedia(const TDownloadRequest& request, const std::atomic<bool>& cancel) {
  // An empty target fails before any folder or network work.
  if (request.target.empty()) return false;
  ForceDirectories(ExtractFilePath(request.target));
  TVariableManager& vars = Variables();
  TDownloadProgress progress = [&](int percent, const std::string& text) {
    if (cancel.load()) return false;
    // The text is the request's status prefix, a carriage return and the step's text; a negative
    // percent is passed on as -1. Calls with empty text, such as stall checks, only test the
    // cancel flag.
    if (!text.empty()) PublishProgress(vars, request.statusPrefix + "\r" + text, 0, 100, percent < 0 ? -1 : percent);
    return true;
  };
  // URLs are tried in order with the same target and resume flag, and the first success ends the
  // loop.
  for (const std::string& url : request.urls) {
    if (cancel.load()) return false;
    if (DownloadFile(url, request.target, request.proxy, request.resume, progress)) return true;
  }
  return false;
}

}  // namespace tarn
