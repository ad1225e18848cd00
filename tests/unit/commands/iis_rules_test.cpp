/*
 * Unit tests for the pure rules behind the IIS commands: the version-to-mode switch, metabase and
 * binding strings, parsing of protection, execute and MIME texts, site index choice and lookup,
 * the anonymous-user probe's clean-up, and service control steps. Each test feeds a table of
 * inputs to free functions and streams the input into the failure message, so a broken row can be
 * identified. Steps that would reach the server are passed in as lambdas. The tests can then count
 * those calls, or fail on them, without a real service.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/IisRules.h"

namespace tarn {
namespace {

// Seven mode starts exactly at version 70, so 69 stays in the older mode. An unknown version
// (nullopt) is also treated as older, not as seven.
TEST(IisRules, SevenModeAndNames) {
  struct Case { std::optional<int> version; bool seven; };
  for (const Case& c : {Case{std::nullopt, false}, Case{60, false}, Case{69, false}, Case{70, true}, Case{75, true},
                        Case{100, true}})
    EXPECT_EQ(IisSevenMode(c.version), c.seven) << (c.version ? *c.version : -1);
  EXPECT_EQ(IisServiceName("localhost"), "localhost/w3svc");
  EXPECT_EQ(IisServiceName("web01"), "web01/w3svc");
  // An empty folder maps to the bare "Root" with no trailing slash. Nested folders keep their
  // inner slashes unchanged.
  EXPECT_EQ(MetabaseFolderPath(""), "Root");
  EXPECT_EQ(MetabaseFolderPath("shop"), "Root/shop");
  EXPECT_EQ(MetabaseFolderPath("a/b"), "Root/a/b");
  // A binding always has three colon-separated fields. An empty address and an empty host header
  // still leave both colons, giving ":80:".
  EXPECT_EQ(IisBinding("", "80", ""), ":80:");
  EXPECT_EQ(IisBinding("10.0.0.1", "443", "www.example.test"), "10.0.0.1:443:www.example.test");
}

// Rows hold the protection text, the expected level, the pool after the bar and the create mode.
// The mode is checked only when a level parsed.
TEST(IisRules, ApplicationProtection) {
  struct Case { const char* text; std::optional<int32_t> level; const char* pool; std::optional<int32_t> mode; };
  // Level 1 maps to mode 0, 2 to 2 and 3 to 1, while 0 and 4 have no mode. Spaces around the
  // number are trimmed, and a non-number still yields its pool. Only the first bar splits, so
  // "1|a|b" keeps "a|b" as the pool.
  const Case cases[] = {
      {"0", 0, "", std::nullopt},          {"1", 1, "", 0},
      {"2|ShopPool", 2, "ShopPool", 2},    {"3", 3, "", 1},
      {" 3 |Isolated", 3, "Isolated", 1},  {"4", 4, "", std::nullopt},
      {"x|Pool", std::nullopt, "Pool", std::nullopt}, {"", std::nullopt, "", std::nullopt},
      {"1|a|b", 1, "a|b", 0},
  };
  for (const Case& c : cases) {
    TIisAppProtection p = ParseAppProtection(c.text);
    EXPECT_EQ(p.level, c.level) << c.text;
    EXPECT_EQ(p.pool, c.pool) << c.text;
    // AppCreateMode needs a level, so rows whose text did not parse skip the mode check.
    if (p.level) {
      EXPECT_EQ(AppCreateMode(*p.level), c.mode) << c.text;
    }
  }
}

// Level 0 allows nothing, 1 allows scripts, and 2 or higher (5 included) allows scripts and
// executables. After the bar, versions 1 and 2 map to folder names, a folder-like text passes
// through, and 0 gives none. A non-numeric level still has its version parsed.
TEST(IisRules, ExecuteLevelsAndAspNet) {
  struct Case { const char* text; std::optional<int32_t> level; bool scripts, executables; const char* folder; };
  const Case cases[] = {
      {"0", 0, false, false, ""},
      {"1", 1, true, false, ""},
      {"2|2", 2, true, true, "v2.0.50727"},
      {"1|1", 1, true, false, "v1.1.4322"},
      {"2|0", 2, true, true, ""},
      {"1|v4.0.30319", 1, true, false, "v4.0.30319"},
      {"5", 5, true, true, ""},
      {"none|2", std::nullopt, false, false, "v2.0.50727"},
  };
  for (const Case& c : cases) {
    TIisExecuteSpec e = ParseExecuteSpec(c.text);
    EXPECT_EQ(e.level, c.level) << c.text;
    // A missing level is tested as 0, which allows neither scripts nor executables.
    int32_t level = e.level.value_or(0);
    EXPECT_EQ(ExecuteAllowsScripts(level), c.scripts) << c.text;
    EXPECT_EQ(ExecuteAllowsExecutables(level), c.executables) << c.text;
    EXPECT_EQ(AspNetFrameworkFolder(e.version), c.folder) << c.text;
  }
  // The tool folder is joined under the given system folder, and a trailing backslash on that
  // folder is not doubled.
  EXPECT_EQ(AspNetToolFolder("C:\\windows", "v2.0.50727"), "C:\\windows\\Microsoft.NET\\Framework\\v2.0.50727");
  EXPECT_EQ(AspNetToolFolder("C:\\windows\\", "v1.1.4322"), "C:\\windows\\Microsoft.NET\\Framework\\v1.1.4322");
  // The target is built from the site index and the metabase folder and quoted as one argument. An
  // empty folder stops at Root, as MetabaseFolderPath does.
  EXPECT_EQ(AspNetRegistrationArguments("3", "shop"), "-s \"w3svc/3/Root/shop\"");
  EXPECT_EQ(AspNetRegistrationArguments("1", ""), "-s \"w3svc/1/Root\"");
}

// Comma text splits into extension and type pairs at the first '=' only. A missing '=' gives an
// empty type, and quotes keep an entry with a space whole. Empty input yields no pairs.
TEST(IisRules, MimeMapCommaText) {
  using Map = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ParseMimeMap(".log=text/plain,.dat=application/octet-stream"),
            (Map{{".log", "text/plain"}, {".dat", "application/octet-stream"}}));
  EXPECT_EQ(ParseMimeMap(".bare"), (Map{{".bare", ""}}));
  EXPECT_EQ(ParseMimeMap(".a=x=y"), (Map{{".a", "x=y"}}));
  EXPECT_EQ(ParseMimeMap("\".t=text/a b\",.u=u/v"), (Map{{".t", "text/a b"}, {".u", "u/v"}}));
  EXPECT_TRUE(ParseMimeMap("").empty());
}

TEST(IisRules, NextFreeIndex) {
  auto taken = [](std::vector<int32_t> used) {
    return [used](int32_t i) { return std::find(used.begin(), used.end(), i) != used.end(); };
  };
  // The first index that is not taken is chosen, starting at 1. With 1, 2 and 4 in use, the gap 3
  // wins over 5.
  EXPECT_EQ(NextFreeSiteIndex(true, taken({})), 1);
  EXPECT_EQ(NextFreeSiteIndex(true, taken({1, 2, 4})), 3);
  EXPECT_EQ(NextFreeSiteIndex(true, taken({1, 2, 3})), 4);
  // An unreachable service gives no index at all (never -1, never a probe).
  EXPECT_EQ(NextFreeSiteIndex(false, [](int32_t) -> bool { ADD_FAILURE(); return true; }), std::nullopt);

  // asked counts calls to the next-free callback, which shows that numeric index text never
  // queries it.
  int asked = 0;
  auto next = [&asked]() -> std::optional<int32_t> { ++asked; return 7; };
  // Numeric text is used directly after trimming, so " 3 " gives 3.
  EXPECT_EQ(CreateSiteIndex("12", next), 12);
  EXPECT_EQ(CreateSiteIndex(" 3 ", next), 3);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(CreateSiteIndex("next", next), 7);
  EXPECT_EQ(CreateSiteIndex("", next), 7);
  EXPECT_EQ(asked, 2);
  // A non-numeric text, paired with a callback that has no index, yields no index.
  EXPECT_EQ(CreateSiteIndex("x", [] { return std::optional<int32_t>(); }), std::nullopt);
}

// The children mix site and non-site classes. The class comparison ignores case, so "iiswebserver"
// counts as a site.
TEST(IisRules, SiteListAndIndex) {
  std::vector<TIisChild> children{{"IIsFilters", "Filters", ""},
                                  {"IIsWebServer", "1", "Default Web Site"},
                                  {"iiswebserver", "4", "Shop"},
                                  {"IIsWebServer", "9", "shop"},
                                  {"IIsWebServer", "x", "Broken"}};
  // Site names are joined with the $NEWLINE$ marker in child order, including a site whose index
  // is not numeric. The filters child is skipped.
  EXPECT_EQ(IisSiteList(children), "Default Web Site$NEWLINE$Shop$NEWLINE$shop$NEWLINE$Broken");
  EXPECT_EQ(IisSiteList({}), "");
  // Name lookup is case-sensitive, so "Shop" gives 4 and "shop" gives 9. A non-site child, a
  // non-numeric index or an unknown name each give 0.
  EXPECT_EQ(IisSiteIndex(children, "Shop"), 4);
  EXPECT_EQ(IisSiteIndex(children, "shop"), 9);
  EXPECT_EQ(IisSiteIndex(children, "Default Web Site"), 1);
  EXPECT_EQ(IisSiteIndex(children, "Filters"), 0);
  EXPECT_EQ(IisSiteIndex(children, "Broken"), 0);
  EXPECT_EQ(IisSiteIndex(children, "none"), 0);
  EXPECT_EQ(IisIndexText(0), "0");
  EXPECT_EQ(IisIndexText(-1), "-1");
}

TEST(IisRules, AnonymousUserProbeAlwaysRemovesItsSite) {
  // Each row: which step fails (none, next index, create, save, read), the user
  // expected and whether the probe site must be removed.
  struct Case { const char* failing; const char* user; bool removed; };
  // A step that fails before the probe site exists (getting the index or creating it) removes
  // nothing. Once the site is created, it is removed even when save or read fails. Only a run
  // where every step succeeds returns the read name.
  const Case cases[] = {
      {"", "IUSR_WEB", true}, {"next", "", false}, {"create", "", false}, {"save", "", true}, {"read", "", true},
  };
  for (const Case& c : cases) {
    std::string f = c.failing;
    std::vector<int32_t> removed;
    // Each step is injected through designated initializers. The lambdas capture f to fail the
    // named step and record every index passed to remove.
    std::string user = ProbeAnonymousUser({
        .nextFree = [&]() -> std::optional<int32_t> { return f == "next" ? std::nullopt : std::optional(5); },
        .create = [&](int32_t i) { EXPECT_EQ(i, 5); return f != "create"; },
        .save = [&] { return f != "save"; },
        .read = [&]() -> std::optional<std::string> {
          return f == "read" ? std::nullopt : std::optional<std::string>("IUSR_WEB");
        },
        .remove = [&](int32_t i) { removed.push_back(i); },
    });
    EXPECT_EQ(user, c.user) << f;
    EXPECT_EQ(removed, c.removed ? std::vector<int32_t>{5} : std::vector<int32_t>{}) << f;
  }
}

// Actions 0 and 4 start the service, 1 stops it, 2 starts then pauses, and 3 starts then
// continues. A negative action gives no steps.
TEST(IisRules, ControlSteps) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ControlSteps(0), (V{"Start"}));
  EXPECT_EQ(ControlSteps(1), (V{"Stop"}));
  EXPECT_EQ(ControlSteps(2), (V{"Start", "Pause"}));
  EXPECT_EQ(ControlSteps(3), (V{"Start", "Continue"}));
  EXPECT_EQ(ControlSteps(4), (V{"Start"}));
  EXPECT_EQ(ControlSteps(-1), V{});
}

}  // namespace
}  // namespace tarn
