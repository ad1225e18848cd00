#include "media/DownloadRules.h"

#include "common/Strings.h"
#include "script/BuiltinTexts.h"

namespace tarn {

TUrlCredentials SplitUrlCredentials(std::string_view url) {
  TUrlCredentials r;
  r.url = std::string(url);
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return r;
  size_t base = scheme + 3;
  std::string_view rest = url.substr(base);
  size_t at = rest.find('@'), colon = rest.find(':'), slash = rest.find('/');
  if (at == std::string_view::npos || colon == std::string_view::npos || slash == std::string_view::npos) return r;
  if (!(colon < at && at < slash)) return r;
  std::string_view cred = rest.substr(0, at);
  r.found = true;
  r.url = std::string(url.substr(0, base)) + std::string(rest.substr(at + 1));
  size_t c = cred.find(':');
  r.user = std::string(cred.substr(0, c));
  r.password = std::string(cred.substr(c + 1));
  return r;
}

std::string GroupThousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

int DownloadPercent(int64_t position, int64_t maximum) {
  if (maximum <= 0) return -1;
  if (position < 0) position = 0;
  int64_t p = position * 100 / maximum + 1;
  return static_cast<int>(p > 100 ? 100 : p);
}

std::string ReceivedText(int64_t received, int64_t total) {
  std::string t = GroupThousands(static_cast<uint64_t>(received < 0 ? 0 : received)) + " " + BuiltinText(22);
  int pct = DownloadPercent(received, total);
  if (pct >= 0) t += ", " + std::to_string(pct) + BuiltinText(21);
  return t;
}

std::string SystemStatusText(int code, int64_t position, int64_t maximum, std::string_view extra, int* percent) {
  std::string word = (code >= 1 && code <= 33) ? BuiltinText(54 + code) : std::string();
  std::string text;
  if (!word.empty()) {
    text = word;
    if (!extra.empty()) text += " " + std::string(extra);
  } else {
    text = std::string(extra);
  }
  *percent = DownloadPercent(position, maximum);
  std::string transferring = BuiltinText(59);
  if (!transferring.empty() && text.compare(0, transferring.size(), transferring) == 0)
    text = ReceivedText(position, maximum);
  return text;
}

TResumePlan PlanResume(int64_t existing, bool resume) {
  TResumePlan p;
  if (resume && existing > kResumeOverlap) {
    p.start = existing - kResumeOverlap;
    p.ranged = true;
  }
  return p;
}

std::optional<THttpUrl> ParseHttpUrl(std::string_view url) {
  if (!StartsWithText(url, "http://")) return std::nullopt;
  std::string_view rest = url.substr(7);
  size_t end = rest.find_first_of("/?#");
  std::string_view hostPort = rest.substr(0, end);
  THttpUrl u;
  if (end != std::string_view::npos) {
    std::string_view path = rest.substr(end);
    size_t hash = path.find('#');
    if (hash != std::string_view::npos) path = path.substr(0, hash);
    u.path = path.empty() || path[0] != '/' ? "/" + std::string(path) : std::string(path);
  }
  size_t colon = hostPort.rfind(':');
  if (colon != std::string_view::npos && hostPort.find(']') == std::string_view::npos) {
    auto port = ParseInt32(hostPort.substr(colon + 1));
    if (!port || *port <= 0 || *port > 65535) return std::nullopt;
    u.port = *port;
    hostPort = hostPort.substr(0, colon);
  }
  if (hostPort.empty()) return std::nullopt;
  u.host = std::string(hostPort);
  return u;
}

std::string ResolveLocation(std::string_view base, std::string_view location) {
  std::string loc = Trim(location);
  if (loc.find("://") != std::string::npos) return loc;
  auto u = ParseHttpUrl(base);
  if (!u) return loc;
  std::string origin = "http://" + u->host + (u->port != 80 ? ":" + std::to_string(u->port) : std::string());
  if (!loc.empty() && loc[0] == '/') return origin + loc;
  std::string dir = u->path.substr(0, u->path.find('?'));
  dir = dir.substr(0, dir.rfind('/') + 1);
  return origin + dir + loc;
}

std::string Base64(std::string_view data) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t left = data.size() - i;
  if (left > 0) {
    uint32_t v = uint8_t(data[i]) << 16;
    if (left == 2) v |= uint8_t(data[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string BasicCredentials(std::string_view user, std::string_view password) {
  return "Basic " + Base64(std::string(user) + ":" + std::string(password));
}

namespace {

bool HasProxy(const TProxySettings& p) { return !Trim(p.server).empty(); }

int ProxyPort(const TProxySettings& p) {
  auto port = ParseInt32(Trim(p.port));
  return port && *port > 0 && *port <= 65535 ? *port : 80;
}

}  // namespace

std::string BuildHttpRequest(const THttpRequest& r) {
  std::string hostHeader = r.parts.host + (r.parts.port != 80 ? ":" + std::to_string(r.parts.port) : std::string());
  std::string target = HasProxy(r.proxy) ? "http://" + hostHeader + r.parts.path : r.parts.path;
  std::string s = r.method + " " + target + " HTTP/1.0\r\n";
  s += "Host: " + hostHeader + "\r\n";
  s += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
  s += "User-Agent: Mozilla/3.0 (compatible)\r\n";
  if (r.rangeStart >= 0) s += "Range: bytes=" + std::to_string(r.rangeStart) + "-\r\n";
  if (!r.user.empty() || !r.password.empty()) s += "Authorization: " + BasicCredentials(r.user, r.password) + "\r\n";
  if (HasProxy(r.proxy) && !r.proxy.user.empty())
    s += "Proxy-Authorization: " + BasicCredentials(r.proxy.user, r.proxy.password) + "\r\n";
  s += "\r\n";
  return s;
}

std::pair<std::string, int> ConnectTarget(const THttpRequest& r) {
  if (HasProxy(r.proxy)) return {Trim(r.proxy.server), ProxyPort(r.proxy)};
  return {r.parts.host, r.parts.port};
}

namespace {

std::optional<int64_t> Number(std::string_view s) {
  std::string t = Trim(s);
  if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  return ParseInt64(t);
}

}  // namespace

std::optional<THttpResponseHead> ParseResponseHead(std::string_view head) {
  std::vector<std::string> lines = SplitLines(head);
  if (lines.empty() || !StartsWithText(lines[0], "HTTP/")) return std::nullopt;
  THttpResponseHead h;
  size_t sp = lines[0].find(' ');
  if (sp == std::string::npos) return std::nullopt;
  auto status = ParseInt32(lines[0].substr(sp + 1, 3));
  if (!status || *status < 100 || *status > 999) return std::nullopt;
  h.status = *status;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    size_t colon = l.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Trim(l.substr(0, colon));
    std::string value = Trim(l.substr(colon + 1));
    if (SameText(name, "Content-Length")) {
      h.contentLength = Number(value);
    } else if (SameText(name, "Location")) {
      h.location = value;
    } else if (SameText(name, "Content-Range")) {
      // bytes first-last/total
      std::string v = value;
      if (StartsWithText(v, "bytes")) v = Trim(v.substr(5));
      size_t dash = v.find('-'), slash = v.find('/');
      if (slash == std::string::npos) continue;
      if (dash != std::string::npos && dash < slash) {
        h.rangeFirst = Number(v.substr(0, dash));
        h.rangeLast = Number(v.substr(dash + 1, slash - dash - 1));
      }
      h.rangeTotal = Number(v.substr(slash + 1));
    }
  }
  return h;
}

TAnswer ClassifyAnswer(const THttpResponseHead& head, int64_t requestedStart) {
  switch (head.status) {
    case 200:
      return TAnswer::Whole;
    case 206:
      if (requestedStart >= 0 && head.rangeFirst && *head.rangeFirst == requestedStart) return TAnswer::Partial;
      return TAnswer::RestartWhole;
    case 416:
      return requestedStart >= 0 ? TAnswer::RestartWhole : TAnswer::Failure;
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      return head.location.empty() ? TAnswer::Failure : TAnswer::Redirect;
    default:
      return TAnswer::Failure;
  }
}

std::optional<int64_t> ExpectedBody(const THttpResponseHead& head) {
  if (head.contentLength) return head.contentLength;
  if (head.status == 206 && head.rangeFirst && head.rangeLast && *head.rangeLast >= *head.rangeFirst)
    return *head.rangeLast - *head.rangeFirst + 1;
  return std::nullopt;
}

int64_t AnnouncedTotal(const THttpResponseHead& head) {
  if (head.status == 206) return head.rangeTotal.value_or(0);
  return head.contentLength.value_or(0);
}

bool TransferComplete(int64_t bodyReceived, std::optional<int64_t> expected, bool orderlyEnd) {
  if (expected) return bodyReceived == *expected;
  return orderlyEnd;
}

const char kArchiveSignature[6] = {'7', 'z', '\xBC', '\xAF', '\x27', '\x1C'};

bool HasArchiveSignature(std::string_view firstBytes) {
  return firstBytes.size() >= 6 && firstBytes.substr(0, 6) == std::string_view(kArchiveSignature, 6);
}

bool SystemDownloadSucceeded(bool callSucceeded, int64_t fileSize, int64_t announced, std::string_view firstBytes) {
  if (!callSucceeded) return false;
  if (announced > 0 && fileSize != announced) return false;
  return HasArchiveSignature(firstBytes);
}

}  // namespace tarn
