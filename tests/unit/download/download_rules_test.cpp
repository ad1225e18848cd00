#include <gtest/gtest.h>

#include "media/DownloadRules.h"

namespace tarn {
namespace {

struct CredentialCase {
  const char* url;
  bool found;
  const char* rest;
  const char* user;
  const char* password;
};

TEST(UrlCredentials, SplitOnlyInTheHostPart) {
  const CredentialCase cases[] = {
      {"http://bob:secret@example.test/a.7zip", true, "http://example.test/a.7zip", "bob", "secret"},
      {"http://bob:p:w@host/x", true, "http://host/x", "bob", "p:w"},
      {"http://:pw@host/x", true, "http://host/x", "", "pw"},
      {"http://bob:@host:81/x", true, "http://host:81/x", "bob", ""},
      // no '/' after the host: not recognised
      {"http://bob:secret@example.test", false, "http://bob:secret@example.test", "", ""},
      // '@' in the path only
      {"http://host/a@b:c", false, "http://host/a@b:c", "", ""},
      // ':' of the port comes after '@'... but the first ':' must come first
      {"http://bob@host:80/x", false, "http://bob@host:80/x", "", ""},
      {"no scheme bob:x@host/", false, "no scheme bob:x@host/", "", ""},
  };
  for (const auto& c : cases) {
    TUrlCredentials r = SplitUrlCredentials(c.url);
    EXPECT_EQ(r.found, c.found) << c.url;
    EXPECT_EQ(r.url, c.rest) << c.url;
    EXPECT_EQ(r.user, c.user) << c.url;
    EXPECT_EQ(r.password, c.password) << c.url;
  }
}

TEST(ProgressTexts, GroupingPercentAndWords) {
  const std::pair<uint64_t, const char*> groups[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"},
      {100000000, "100,000,000"}};
  for (const auto& [n, text] : groups) EXPECT_EQ(GroupThousands(n), text);

  EXPECT_EQ(DownloadPercent(0, 1000), 1);
  EXPECT_EQ(DownloadPercent(500, 1000), 51);
  EXPECT_EQ(DownloadPercent(1000, 1000), 100);
  EXPECT_EQ(DownloadPercent(5000, 1000), 100);  // never above 100
  EXPECT_EQ(DownloadPercent(10, 0), -1);        // unknown total

  EXPECT_EQ(ReceivedText(1234567, 0), "1,234,567 bytes received");
  EXPECT_EQ(ReceivedText(5000, 10000), "5,000 bytes received, 51% complete");

  int pct = 0;
  EXPECT_EQ(SystemStatusText(5, 2048, 4096, "http://h/x", &pct), "2,048 bytes received, 51% complete");
  EXPECT_EQ(pct, 51);
  EXPECT_EQ(SystemStatusText(5, 2048, 0, "", &pct), "2,048 bytes received");
  EXPECT_EQ(pct, -1);
  EXPECT_EQ(SystemStatusText(1, 0, 0, "127.0.0.1", &pct), "Locating resource 127.0.0.1");
  EXPECT_EQ(SystemStatusText(2, 0, 0, "", &pct), "Connecting to");
  EXPECT_EQ(SystemStatusText(14, 0, 0, "C:\\cache\\a.7zip", &pct), "Saving download information C:\\cache\\a.7zip");
  EXPECT_EQ(SystemStatusText(33, 0, 0, "", &pct), "Accept ranges");
  EXPECT_EQ(SystemStatusText(34, 0, 0, "other", &pct), "other");  // no word beyond 33
  EXPECT_EQ(SystemStatusText(0, 0, 0, "", &pct), "");
}

TEST(Resume, OffsetLeavesAnOverlapOf2048Bytes) {
  struct {
    int64_t existing;
    bool resume;
    int64_t start;
    bool ranged;
  } const cases[] = {{5000, true, 2952, true}, {2000, true, 0, false}, {2048, true, 0, false},
                     {2049, true, 1, true},    {5000, false, 0, false}, {0, true, 0, false}};
  for (const auto& c : cases) {
    TResumePlan p = PlanResume(c.existing, c.resume);
    EXPECT_EQ(p.start, c.start) << c.existing;
    EXPECT_EQ(p.ranged, c.ranged) << c.existing;
  }
}

TEST(HttpAnswers, HeadParsingAndClassification) {
  auto whole = ParseResponseHead("HTTP/1.0 200 OK\r\nContent-Type: x\r\ncontent-length:  5000 \r\n\r\n");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->contentLength, 5000);
  EXPECT_EQ(ExpectedBody(*whole), 5000);
  EXPECT_EQ(AnnouncedTotal(*whole), 5000);

  auto part = ParseResponseHead("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 2952-9999/10000\r\n\r\n");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->rangeFirst, 2952);
  EXPECT_EQ(part->rangeLast, 9999);
  EXPECT_EQ(part->rangeTotal, 10000);
  EXPECT_EQ(ExpectedBody(*part), 7048);  // from the range when no Content-Length
  EXPECT_EQ(AnnouncedTotal(*part), 10000);

  auto bad = ParseResponseHead("HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\n");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->contentLength);
  EXPECT_FALSE(ExpectedBody(*bad));
  EXPECT_FALSE(ParseResponseHead("garbage\r\n\r\n"));
  EXPECT_FALSE(ParseResponseHead("HTTP/1.0 abc\r\n"));

  struct {
    const char* head;
    int64_t requested;
    TAnswer answer;
  } const cases[] = {
      {"HTTP/1.0 200 OK\r\n", -1, TAnswer::Whole},
      // a server that ignores Range: the whole file, written from 0
      {"HTTP/1.0 200 OK\r\n", 2952, TAnswer::Whole},
      {"HTTP/1.0 206 P\r\nContent-Range: bytes 2952-9999/10000\r\n", 2952, TAnswer::Partial},
      {"HTTP/1.0 206 P\r\nContent-Range: bytes 0-9999/10000\r\n", 2952, TAnswer::RestartWhole},
      {"HTTP/1.0 416 R\r\n", 2952, TAnswer::RestartWhole},
      {"HTTP/1.0 416 R\r\n", -1, TAnswer::Failure},
      {"HTTP/1.0 401 A\r\n", -1, TAnswer::Failure},
      {"HTTP/1.0 404 N\r\n", 2952, TAnswer::Failure},
      {"HTTP/1.0 302 F\r\nLocation: /b\r\n", -1, TAnswer::Redirect},
      {"HTTP/1.0 302 F\r\n", -1, TAnswer::Failure},
      {"HTTP/1.0 500 E\r\n", -1, TAnswer::Failure},
  };
  for (const auto& c : cases) {
    auto h = ParseResponseHead(c.head);
    ASSERT_TRUE(h) << c.head;
    EXPECT_EQ(ClassifyAnswer(*h, c.requested), c.answer) << c.head;
  }
}

TEST(HttpAnswers, CutTransfersAreFailures) {
  EXPECT_TRUE(TransferComplete(5000, 5000, true));
  EXPECT_FALSE(TransferComplete(3000, 5000, true));  // connection closed early
  EXPECT_FALSE(TransferComplete(3000, 5000, false));
  EXPECT_TRUE(TransferComplete(3000, std::nullopt, true));
  EXPECT_FALSE(TransferComplete(3000, std::nullopt, false));  // reset, length unknown

  const std::string good = std::string(kArchiveSignature, 6) + "rest";
  EXPECT_TRUE(SystemDownloadSucceeded(true, 10, 10, good));
  EXPECT_TRUE(SystemDownloadSucceeded(true, 10, 0, good));  // nothing announced
  EXPECT_FALSE(SystemDownloadSucceeded(false, 10, 10, good));
  EXPECT_FALSE(SystemDownloadSucceeded(true, 4, 10, good));                    // cut
  EXPECT_FALSE(SystemDownloadSucceeded(true, 10, 10, "<html>404 Not Found"));  // error page
  EXPECT_FALSE(SystemDownloadSucceeded(true, 3, 0, "7z\xBC"));
}

TEST(HttpRequests, BasicAuthenticationAndProxyRequestLine) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  EXPECT_EQ(Base64("\xff\xfe\xfd\xfc"), "//79/A==");
  EXPECT_EQ(BasicCredentials("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

  auto u = ParseHttpUrl("http://127.0.0.1:8080/web/block.7zip?x=1#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->host, "127.0.0.1");
  EXPECT_EQ(u->port, 8080);
  EXPECT_EQ(u->path, "/web/block.7zip?x=1");
  auto plain = ParseHttpUrl("HTTP://host");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->port, 80);
  EXPECT_EQ(plain->path, "/");
  EXPECT_FALSE(ParseHttpUrl("ftp://host/x"));
  EXPECT_FALSE(ParseHttpUrl("http://host:99999/x"));
  EXPECT_FALSE(ParseHttpUrl("http:///x"));

  EXPECT_EQ(ResolveLocation("http://h:81/a/b.7zip", "/c.7zip"), "http://h:81/c.7zip");
  EXPECT_EQ(ResolveLocation("http://h/a/b.7zip", "c.7zip"), "http://h/a/c.7zip");
  EXPECT_EQ(ResolveLocation("http://h/a/b.7zip", "http://o/d"), "http://o/d");

  THttpRequest r;
  r.url = "http://127.0.0.1:8080/b.7zip";
  r.parts = *ParseHttpUrl(r.url);
  r.rangeStart = 2952;
  r.user = "bob";
  r.password = "pw";
  EXPECT_EQ(BuildHttpRequest(r),
            "GET /b.7zip HTTP/1.0\r\nHost: 127.0.0.1:8080\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible)\r\nRange: bytes=2952-\r\n"
            "Authorization: Basic Ym9iOnB3\r\n\r\n");
  EXPECT_EQ(ConnectTarget(r), (std::pair<std::string, int>{"127.0.0.1", 8080}));

  r.method = "HEAD";
  r.rangeStart = -1;
  r.user.clear();
  r.password.clear();
  r.proxy = {"proxy.test", "", "pu", "pp"};
  std::string viaProxy = BuildHttpRequest(r);
  EXPECT_EQ(viaProxy.substr(0, viaProxy.find("\r\n")), "HEAD http://127.0.0.1:8080/b.7zip HTTP/1.0");
  EXPECT_NE(viaProxy.find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
  EXPECT_EQ(viaProxy.find("Range:"), std::string::npos);
  EXPECT_EQ(ConnectTarget(r), (std::pair<std::string, int>{"proxy.test", 80}));  // default proxy port
  r.proxy = {"proxy.test", "3128", "", ""};
  EXPECT_EQ(BuildHttpRequest(r).find("Proxy-Authorization"), std::string::npos);
  EXPECT_EQ(ConnectTarget(r).second, 3128);
}

}  // namespace
}  // namespace tarn
