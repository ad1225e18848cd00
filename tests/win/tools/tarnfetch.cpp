// Runs one download through the engine's download engines and prints what it saw:
//   tarnfetch [options] TARGET URL [URL...]
//     --http              the HTTP client only (as after the system downloader was given up)
//     --no-resume         start over instead of resuming
//     --proxy HOST:PORT   proxy server (HTTP client)
//     --proxy-auth U:P    proxy user and password
//     --stop-after N      answer "stop" at the N-th progress report
//     --grab PREFIX       run the download worker's body over all URLs, publishing
//                         PREFIX CR text into the thread variables
//     --cancel-after MS   (--grab) set the worker's cancel flag after MS milliseconds
//     --quiet             no progress lines
//     --proxy-form        show the proxy retry form instead (fields from --proxy and
//                         --proxy-auth); prints "FORM <result> server|port|user|password"
//     --retry-form MS     show the download retry form closing itself after MS
//                         milliseconds; prints "FORM <result> RESUME <0|1>"
// Output: "PROGRESS <percent> <text>" per report (DownloadFile only), then
// "PUBLISHED <position> <text>" (--grab, CR shown as '|'), "SYSTEM <flag>",
// "ELAPSED <ms>" and "RESULT OK" or "RESULT FAIL"; exit code 0 or 1.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/win32/Download.h"
#include "media/win32/RetryForms.h"
#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {

std::string Shown(std::string text) {
  for (char& c : text)
    if (c == '\r') c = '|';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  bool http = false, resume = true, grab = false, quiet = false, proxyForm = false;
  long stopAfter = -1, retryForm = -1, cancelAfter = -1;
  TProxySettings proxy;
  std::string prefix;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--http") {
      http = true;
    } else if (a == "--no-resume") {
      resume = false;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--proxy") {
      std::string v = next();
      size_t c = v.rfind(':');
      proxy.server = v.substr(0, c);
      if (c != std::string::npos) proxy.port = v.substr(c + 1);
    } else if (a == "--proxy-auth") {
      std::string v = next();
      size_t c = v.find(':');
      proxy.user = v.substr(0, c);
      if (c != std::string::npos) proxy.password = v.substr(c + 1);
    } else if (a == "--stop-after") {
      stopAfter = std::atol(next().c_str());
    } else if (a == "--cancel-after") {
      cancelAfter = std::atol(next().c_str());
    } else if (a == "--proxy-form") {
      proxyForm = true;
    } else if (a == "--retry-form") {
      retryForm = std::atol(next().c_str());
    } else if (a == "--grab") {
      grab = true;
      prefix = next();
    } else {
      rest.push_back(a);
    }
  }
  if (proxyForm) {
    int r = ShowProxyRetryForm(nullptr, proxy);
    std::printf("FORM %d %s|%s|%s|%s\n", r, proxy.server.c_str(), proxy.port.c_str(), proxy.user.c_str(),
                proxy.password.c_str());
    return 0;
  }
  if (retryForm >= 0) {
    bool keep = true;
    int r = ShowDownloadRetryForm(nullptr, keep, static_cast<unsigned>(retryForm));
    std::printf("FORM %d RESUME %d\n", r, keep ? 1 : 0);
    return 0;
  }
  if (rest.size() < 1) {
    std::fprintf(stderr, "usage: tarnfetch [options] TARGET URL...\n");
    return 2;
  }
  if (http) DisableSystemDownloader();
  std::string target = rest[0];
  std::vector<std::string> urls(rest.begin() + 1, rest.end());

  long reports = 0;
  std::atomic<bool> cancel{false};
  DWORD started = GetTickCount();
  bool ok = false;
  if (grab) {
    TDownloadRequest request;
    request.urls = urls;
    request.target = target;
    request.proxy = proxy;
    request.resume = resume;
    request.statusPrefix = prefix;
    std::thread canceller;
    if (cancelAfter >= 0)
      canceller = std::thread([&] {
        Sleep(static_cast<DWORD>(cancelAfter));
        cancel.store(true);
      });
    ok = GrabMedia(request, cancel);
    if (canceller.joinable()) canceller.join();
    TPublishedProgress p = ReadPublishedProgress(Variables());
    std::printf("PUBLISHED %lld %s\n", static_cast<long long>(p.position), Shown(p.text).c_str());
  } else {
    TDownloadProgress progress = [&](int percent, const std::string& text) {
      if (text.empty()) return true;
      ++reports;
      if (!quiet) std::printf("PROGRESS %d %s\n", percent, Shown(text).c_str());
      return stopAfter < 0 || reports < stopAfter;
    };
    for (const auto& url : urls) {
      ok = DownloadFile(url, target, proxy, resume, progress);
      if (ok) break;
    }
  }
  std::printf("SYSTEM %d\n", SystemDownloaderEnabled() ? 1 : 0);
  std::printf("ELAPSED %lu\n", static_cast<unsigned long>(GetTickCount() - started));
  std::printf("RESULT %s\n", ok ? "OK" : "FAIL");
  std::fflush(stdout);
  return ok ? 0 : 1;
}
