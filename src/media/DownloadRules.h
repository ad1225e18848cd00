// The rules of downloading a web media archive that need no operating system:
// credentials written into a URL, progress texts, where a resumed download starts,
// the HTTP client's requests and how it reads the answers, and when a finished
// download counts as a success.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The proxy the HTTP client goes through (all empty: none; port empty: "80").
struct TProxySettings {
  std::string server, port, user, password;
};

// One download: the URLs are tried in order until one succeeds.
struct TDownloadRequest {
  std::vector<std::string> urls;
  std::string target;
  TProxySettings proxy;
  bool resume = true;
  std::string statusPrefix;
};

// "scheme://user:password@host/path": the URL without "user:password@", and the
// two parts. Credentials are recognised only when, after "://", the first ':'
// comes before the first '@' and that comes before the first '/'.
struct TUrlCredentials {
  bool found = false;
  std::string url, user, password;
};
TUrlCredentials SplitUrlCredentials(std::string_view url);

// 1234567 -> "1,234,567".
std::string GroupThousands(uint64_t n);
// position * 100 / maximum + 1, at most 100; -1 when the maximum is not known (0).
int DownloadPercent(int64_t position, int64_t maximum);
// "<received grouped> bytes received[, <pct>% complete]" in the built-in texts.
std::string ReceivedText(int64_t received, int64_t total);

// What the system downloader's status callback shows for status `code`: the
// status word (built-in text 54 + code for 1..33), the extra text, and for
// "Transferring data" the received-bytes text. `percent` gets DownloadPercent.
std::string SystemStatusText(int code, int64_t position, int64_t maximum, std::string_view extra, int* percent);
constexpr int kStatusCacheFileAvailable = 14;
constexpr int kStatusEndDownloadData = 6;

// Where the HTTP client starts: resuming a file of more than 2048 bytes starts
// 2048 bytes before its end (the tail is fetched again), otherwise from 0.
struct TResumePlan {
  int64_t start = 0;
  bool ranged = false;
};
constexpr int64_t kResumeOverlap = 2048;
TResumePlan PlanResume(int64_t existing, bool resume);

// "http://host[:port]/path" (the credentials already split off). Only http.
struct THttpUrl {
  std::string host;
  int port = 80;
  std::string path = "/";  // with the query
};
std::optional<THttpUrl> ParseHttpUrl(std::string_view url);
// A redirection target relative to `base` ("/x", "x" or absolute).
std::string ResolveLocation(std::string_view base, std::string_view location);

std::string Base64(std::string_view data);
// "Basic " + base64(user ":" password).
std::string BasicCredentials(std::string_view user, std::string_view password);

// The request the HTTP client sends (HTTP/1.0). Through a proxy the request line
// carries the absolute URI and Proxy-Authorization is sent when a proxy user is set.
struct THttpRequest {
  std::string method = "GET";
  std::string url;  // without credentials
  THttpUrl parts;
  std::string user, password;  // server credentials from the URL
  TProxySettings proxy;
  int64_t rangeStart = -1;  // -1: no Range
};
std::string BuildHttpRequest(const THttpRequest& r);
// Host and port the connection goes to: the proxy when one is set.
std::pair<std::string, int> ConnectTarget(const THttpRequest& r);

// The head of an answer (status line and header lines, up to the empty line).
struct THttpResponseHead {
  int status = 0;
  std::optional<int64_t> contentLength;
  // Content-Range: bytes first-last/total ("*" total: unknown).
  std::optional<int64_t> rangeFirst, rangeLast, rangeTotal;
  std::string location;
};
std::optional<THttpResponseHead> ParseResponseHead(std::string_view head);

// What the client does with an answer to its GET.
enum class TAnswer {
  Whole,         // 200: the whole file; write it from offset 0
  Partial,       // 206 from the requested offset: write it there
  RestartWhole,  // 416 (or a 206 from another offset): ask again without a range
  Redirect,      // 301/302/303/307 with a Location
  Failure,       // 401, 404, any other status of 300 and more
};
TAnswer ClassifyAnswer(const THttpResponseHead& head, int64_t requestedStart);

// Body bytes the answer announces (Content-Length, else the Content-Range span);
// nullopt when it announces none (then the end of the connection ends the body).
std::optional<int64_t> ExpectedBody(const THttpResponseHead& head);
// Size of the whole file the answer speaks of (Content-Range total, or
// Content-Length of a whole answer); 0 when unknown.
int64_t AnnouncedTotal(const THttpResponseHead& head);
// A transfer is complete when the body was read to the announced length, or,
// with no announced length, up to an orderly end of the connection.
bool TransferComplete(int64_t bodyReceived, std::optional<int64_t> expected, bool orderlyEnd);

// The signature every web media archive starts with.
extern const char kArchiveSignature[6];
bool HasArchiveSignature(std::string_view firstBytes);
// The system downloader's outcome: the call succeeded, the file has the announced
// size (when one was announced, i.e. above 0) and starts with the signature.
bool SystemDownloadSucceeded(bool callSucceeded, int64_t fileSize, int64_t announced, std::string_view firstBytes);

}  // namespace tarn
