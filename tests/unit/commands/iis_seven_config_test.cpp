// The IIS 7 interface library's operations on an in-memory configuration tree.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "commands/IisSevenConfig.h"

namespace tarn::iis7 {
namespace {

// Shared state behind one fake configuration node: properties by name, child elements, collection
// items, the name an item was created with, the methods run on it, and a switch that makes Run
// fail. Shared pointers let a test keep a handle and inspect what the code under test wrote.
struct TData {
  std::map<std::string, std::string> props;
  std::map<std::string, std::shared_ptr<TData>> elements;
  std::vector<std::shared_ptr<TData>> items;
  std::string elementName;
  std::vector<std::string> ran;
  bool failRun = false;
};

// Fake node that reads and writes one TData. Every handle built on the same TData sees the same
// changes.
class TFakeNode : public IConfigNode {
 public:
  explicit TFakeNode(std::shared_ptr<TData> d) : d_(std::move(d)) {}
  std::optional<std::string> Text(const std::string& p) override {
    auto it = d_->props.find(p);
    return it == d_->props.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool SetText(const std::string& p, const std::string& v) override {
    d_->props[p] = v;
    return true;
  }
  bool SetBool(const std::string& p, bool v) override {
    d_->props[p] = v ? "true" : "false";
    return true;
  }
  // Asking for an element creates an empty one on first use. Element therefore never fails, and
  // later writes land in the map that the test inspects.
  std::unique_ptr<IConfigNode> Element(const std::string& name) override {
    auto& e = d_->elements[name];
    if (!e) e = std::make_shared<TData>();
    return std::make_unique<TFakeNode>(e);
  }
  size_t Count() override { return d_->items.size(); }
  std::unique_ptr<IConfigNode> Item(size_t i) override {
    // An index past the end gives nullptr rather than throwing.
    return i < d_->items.size() ? std::make_unique<TFakeNode>(d_->items[i]) : nullptr;
  }
  // A new item stays detached until AddItem pushes its data into this node's items. The
  // static_cast there relies on the item being a TFakeNode.
  std::unique_ptr<IConfigNode> NewItem(const std::string& name) override {
    auto d = std::make_shared<TData>();
    d->elementName = name;
    return std::make_unique<TFakeNode>(d);
  }
  bool AddItem(IConfigNode& item) override {
    d_->items.push_back(static_cast<TFakeNode&>(item).d_);
    return true;
  }
  bool RemoveItem(size_t i) override {
    if (i >= d_->items.size()) return false;
    d_->items.erase(d_->items.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  // The method name is recorded even when failRun is set, so a test can check both what was
  // attempted and the failing result.
  bool Run(const std::string& m) override {
    d_->ran.push_back(m);
    return !d_->failRun;
  }
  std::shared_ptr<TData> d_;
};

// Fake configuration system holding one TData per section and config path. When unreachable is
// set, every Section call returns nullptr, modelling a server that cannot be opened.
class TFakeConfig : public IConfigSystem {
 public:
  std::unique_ptr<IConfigNode> Section(const std::string& name, const std::string& path) override {
    if (unreachable) return nullptr;
    // The key is name@path, so the same section at two paths uses two separate stores.
    auto& s = sections[name + "@" + path];
    if (!s) s = std::make_shared<TData>();
    return std::make_unique<TFakeNode>(s);
  }
  // Commit only counts its calls and always succeeds.
  bool Commit() override {
    ++commits;
    return true;
  }
  // S gives a test direct access to a section's data, creating it just as Section would. The path
  // defaults to kAppHostPath.
  TData& S(const std::string& name, const std::string& path = kAppHostPath) {
    auto& s = sections[name + "@" + path];
    if (!s) s = std::make_shared<TData>();
    return *s;
  }
  // Seeds a site item with the given id, the name and state 1 into the sites section, and returns
  // its data for inspection.
  std::shared_ptr<TData> AddSite(int id, const std::string& name) {
    auto d = std::make_shared<TData>();
    d->elementName = "site";
    d->props = {{"id", std::to_string(id)}, {"name", name}, {"state", "1"}};
    S("system.applicationHost/sites").items.push_back(d);
    return d;
  }
  std::map<std::string, std::shared_ptr<TData>> sections;
  int commits = 0;
  bool unreachable = false;
};

TEST(IisSevenConfig, Conversions) {
  // Unlike IisBinding's empty field, an empty address becomes the wildcard '*' in this binding
  // text.
  EXPECT_EQ(BindingInformation("", "80", ""), "*:80:");
  EXPECT_EQ(BindingInformation("10.1.2.3", "8080", "shop.test"), "10.1.2.3:8080:shop.test");
  // The policy lists Read, Write, Script, Execute and Source in that order. Level 1 adds Script,
  // and level 2 adds Script and Execute. No right at all gives "None".
  struct Case { bool read, write, source; int level; const char* policy; };
  for (const Case& c : {Case{false, false, false, 0, "None"}, Case{true, false, false, 0, "Read"},
                        Case{true, false, false, 1, "Read, Script"}, Case{true, true, true, 2,
                        "Read, Write, Script, Execute, Source"}, Case{false, false, false, 2, "Script, Execute"}})
    EXPECT_EQ(AccessPolicy(c.read, c.write, c.source, c.level), c.policy);
  // Seconds are formatted as hh:mm:ss, so 3725 seconds (1 h, 2 min, 5 s) gives 01:02:05. Negative
  // values clamp to zero.
  EXPECT_EQ(TimeSpanText(120), "00:02:00");
  EXPECT_EQ(TimeSpanText(3725), "01:02:05");
  EXPECT_EQ(TimeSpanText(-5), "00:00:00");
  // A virtual path always starts with one slash. Backslashes become slashes, a trailing slash is
  // dropped and doubled slashes collapse.
  EXPECT_EQ(VirtualPath(""), "/");
  EXPECT_EQ(VirtualPath("shop"), "/shop");
  EXPECT_EQ(VirtualPath("a\\b/"), "/a/b");
  EXPECT_EQ(VirtualPath("/x//y"), "/x/y");
  EXPECT_EQ(FolderConfigPath("Shop", ""), "MACHINE/WEBROOT/APPHOST/Shop");
  EXPECT_EQ(FolderConfigPath("Shop", "img"), "MACHINE/WEBROOT/APPHOST/Shop/img");
  // Items are trimmed and empty entries skipped. Quotes keep an item whole, and a doubled quote
  // inside them stands for one quote character.
  EXPECT_EQ(CommaItems("a.htm, b.htm,,\"c d.htm\",\"q\"\"x\""),
            (std::vector<std::string>{"a.htm", "b.htm", "c d.htm", "q\"x"}));
  EXPECT_TRUE(CommaItems("").empty());
}

TEST(IisSevenConfig, ListIndexStateAndNextFree) {
  TFakeConfig cfg;
  // With no sites the first free id is 1. After ids 1 and 3 are added, it is the gap 2.
  EXPECT_EQ(SiteList(cfg), "");
  EXPECT_EQ(UniqueSiteIndex(cfg), 1);
  cfg.AddSite(1, "Default Web Site");
  cfg.AddSite(3, "Shop");
  EXPECT_EQ(SiteList(cfg), "Default Web Site$NEWLINE$Shop");
  EXPECT_EQ(SiteIndex(cfg, "Shop"), 3);
  // Name lookup is case-sensitive here. SiteState gives -1 for an id that has no site.
  EXPECT_EQ(SiteIndex(cfg, "shop"), 0);
  EXPECT_EQ(UniqueSiteIndex(cfg), 2);
  EXPECT_EQ(SiteState(cfg, 3), 1);
  EXPECT_EQ(SiteState(cfg, 8), -1);
  // When the configuration is unreachable, the next index is -1, a lookup gives 0 and the list is
  // empty.
  cfg.unreachable = true;
  EXPECT_EQ(UniqueSiteIndex(cfg), -1);
  EXPECT_EQ(SiteIndex(cfg, "Shop"), 0);
  EXPECT_EQ(SiteList(cfg), "");
}

TEST(IisSevenConfig, CreateSiteWithBindingsLimitsAndExtensions) {
  TFakeConfig cfg;
  cfg.AddSite(1, "Default Web Site");
  // The asp.dll restriction entry starts out disallowed, so the test can see CreateSite enable it
  // when asp is set.
  auto asp = std::make_shared<TData>();
  asp->props = {{"path", "C:\\windows\\system32\\inetsrv\\asp.dll"}, {"allowed", "false"}};
  cfg.S("system.webServer/security/isapiCgiRestriction").items.push_back(asp);
  TSite s{.name = "Shop", .indexText = "next", .address = "", .hostHeader = "shop.test", .port = "8080",
          .securePort = "8443", .timeout = 90, .keepAlive = true, .logging = false, .asp = true, .executables = false,
          .unlimited = true, .autoStart = true, .maxConnections = 10, .serverSize = 1};
  // CreateSite returns 1 on success, and "next" picks id 2 after the seeded site 1.
  EXPECT_EQ(CreateSite(cfg, s), 1);
  auto& sites = cfg.S("system.applicationHost/sites").items;
  ASSERT_EQ(sites.size(), 2u);
  TData& site = *sites[1];
  EXPECT_EQ(site.props["id"], "2");
  EXPECT_EQ(site.props["name"], "Shop");
  EXPECT_EQ(site.props["serverAutoStart"], "true");
  // The port and the secure port each add a binding, http first and then https. Both share the
  // wildcard address and the host header.
  auto& bindings = site.elements["bindings"]->items;
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0]->props["protocol"], "http");
  EXPECT_EQ(bindings[0]->props["bindingInformation"], "*:8080:shop.test");
  EXPECT_EQ(bindings[1]->props["protocol"], "https");
  EXPECT_EQ(bindings[1]->props["bindingInformation"], "*:8443:shop.test");
  // timeout 90 becomes 00:01:30. unlimited writes 4294967295 in place of maxConnections 10.
  EXPECT_EQ(site.elements["limits"]->props["connectionTimeout"], "00:01:30");
  EXPECT_EQ(site.elements["limits"]->props["maxConnections"], "4294967295");
  EXPECT_EQ(site.elements["logFile"]->props["enabled"], "false");
  // Keep-alive is written at the site's own config path, not at the apphost root.
  EXPECT_EQ(cfg.S("system.webServer/httpProtocol", "MACHINE/WEBROOT/APPHOST/Shop").props["allowKeepAlive"], "true");
  EXPECT_EQ(asp->props["allowed"], "true");
  // The same index again changes the site in place, and a binding is not doubled.
  s.indexText = "2";
  s.name = "Shop2";
  // With securePort cleared, the binding count still stays at 2.
  s.securePort = "";
  EXPECT_EQ(CreateSite(cfg, s), 1);
  EXPECT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[1]->props["name"], "Shop2");
  EXPECT_EQ(sites[1]->elements["bindings"]->items.size(), 2u);
  cfg.unreachable = true;
  // An unreachable configuration makes CreateSite return 0.
  EXPECT_EQ(CreateSite(cfg, s), 0);
}

TEST(IisSevenConfig, FoldersApplicationsAndProperties) {
  TFakeConfig cfg;
  auto site = cfg.AddSite(4, "Shop");
  // The root folder becomes the site's "/" application, whose virtual directory carries the
  // physical path. Its handler, logging, authentication, default document and MIME settings go to
  // sections at the site's config path.
  TFolder root{.folder = "", .site = 4, .path = "C:\\web", .read = true, .executeLevel = 1, .defaultDocOn = true,
               .defaultDocs = "index.htm,default.htm", .anonymous = true, .mime = ".log=text/plain,.bare"};
  EXPECT_EQ(CreateFolder(cfg, root), 1);
  ASSERT_EQ(site->items.size(), 1u);
  EXPECT_EQ(site->items[0]->props["path"], "/");
  EXPECT_EQ(site->items[0]->items[0]->props["physicalPath"], "C:\\web");
  std::string at = "MACHINE/WEBROOT/APPHOST/Shop";
  // Read with execute level 1 gives "Read, Script", and logging left off is stored as dontLog
  // "true".
  EXPECT_EQ(cfg.S("system.webServer/handlers", at).props["accessPolicy"], "Read, Script");
  EXPECT_EQ(cfg.S("system.webServer/httpLogging", at).props["dontLog"], "true");
  EXPECT_EQ(cfg.S("system.webServer/security/authentication/anonymousAuthentication", at).props["enabled"], "true");
  auto& files = cfg.S("system.webServer/defaultDocument", at).elements["files"]->items;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1]->props["value"], "default.htm");
  auto& mime = cfg.S("system.webServer/staticContent", at).items;
  ASSERT_EQ(mime.size(), 2u);
  EXPECT_EQ(mime[0]->props["fileExtension"], ".log");
  EXPECT_EQ(mime[0]->props["mimeType"], "text/plain");
  // ".bare" has no type, so it is written with an empty mimeType.
  EXPECT_EQ(mime[1]->props["mimeType"], "");

  // A plain folder lives in the root application; a protected one is an application with its pool.
  EXPECT_EQ(CreateFolder(cfg, TFolder{.folder = "img", .site = 4, .path = "C:\\img"}), 1);
  // "img" becomes the second virtual directory of the "/" application, with path "/img".
  EXPECT_EQ(site->items[0]->items.size(), 2u);
  EXPECT_EQ(site->items[0]->items[1]->props["path"], "/img");
  // Protection 2 with a pool creates a separate "/api" application and adds the named pool to
  // applicationPools.
  EXPECT_EQ(CreateFolder(cfg, TFolder{.folder = "api", .site = 4, .path = "C:\\api", .protection = 2,
                                      .pool = "ShopPool"}),
            1);
  ASSERT_EQ(site->items.size(), 2u);
  EXPECT_EQ(site->items[1]->props["path"], "/api");
  EXPECT_EQ(site->items[1]->props["applicationPool"], "ShopPool");
  EXPECT_EQ(cfg.S("system.applicationHost/applicationPools").items[0]->props["name"], "ShopPool");

  // Site-level names are read from the site item. Folder properties come from the matching virtual
  // directory, whether it sits under the root application or under its own. An unknown folder or
  // site gives nullopt.
  EXPECT_EQ(GetProperty(cfg, 4, "", "name"), "Shop");
  EXPECT_EQ(GetProperty(cfg, 4, "img", "physicalPath"), "C:\\img");
  EXPECT_EQ(GetProperty(cfg, 4, "api", "physicalPath"), "C:\\api");
  EXPECT_EQ(GetProperty(cfg, 4, "none", "physicalPath"), std::nullopt);
  EXPECT_EQ(GetProperty(cfg, 5, "", "name"), std::nullopt);
  EXPECT_EQ(SetProperty(cfg, 4, "img", "physicalPath", "D:\\img"), 1);
  EXPECT_EQ(GetProperty(cfg, 4, "img", "physicalPath"), "D:\\img");
  // For the unknown site 9, both SetProperty and CreateFolder return 0.
  EXPECT_EQ(SetProperty(cfg, 9, "", "name", "x"), 0);
  EXPECT_EQ(CreateFolder(cfg, TFolder{.folder = "x", .site = 9}), 0);

  // Deleting a plain folder removes only its virtual directory, while deleting an application
  // folder removes the whole application. Deleting the same folder again returns 0.
  EXPECT_EQ(DeleteFolder(cfg, 4, "img"), 1);
  EXPECT_EQ(site->items[0]->items.size(), 1u);
  EXPECT_EQ(DeleteFolder(cfg, 4, "api"), 1);
  EXPECT_EQ(site->items.size(), 1u);
  EXPECT_EQ(DeleteFolder(cfg, 4, "img"), 0);
  EXPECT_EQ(DeleteSite(cfg, 4), 1);
  EXPECT_EQ(DeleteSite(cfg, 4), 0);
}

TEST(IisSevenConfig, ControlAndAnonymousUser) {
  TFakeConfig cfg;
  auto site = cfg.AddSite(2, "Shop");
  // Actions 0 to 3 all succeed, and each runs Start or Stop on the site item: 1 runs Stop, the
  // others Start.
  for (int action : {0, 1, 2, 3}) EXPECT_EQ(ControlSite(cfg, 2, action), 1) << action;
  EXPECT_EQ(site->ran, (std::vector<std::string>{"Start", "Stop", "Start", "Start"}));
  // An unknown action, an unknown site and a failing Run each give 0.
  EXPECT_EQ(ControlSite(cfg, 2, 7), 0);
  EXPECT_EQ(ControlSite(cfg, 3, 0), 0);
  site->failRun = true;
  EXPECT_EQ(ControlSite(cfg, 2, 1), 0);
  // The anonymous user is read from the apphost-level authentication section, so it stays empty
  // until the test sets userName there.
  EXPECT_EQ(AnonymousUser(cfg), "");
  cfg.S("system.webServer/security/authentication/anonymousAuthentication").props["userName"] = "IUSR";
  EXPECT_EQ(AnonymousUser(cfg), "IUSR");
}

}  // namespace
}  // namespace tarn::iis7
