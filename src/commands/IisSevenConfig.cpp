/*
 * Reads and edits the IIS 7 configuration through IConfigSystem and IConfigNode. Each public call
 * opens the sites section, finds a site by its "id" (or by name), then reads, sets or removes
 * properties and items on it, or on section objects addressed by a site path. Small helpers build
 * the texts the configuration expects: bindings, access policy flags, time spans, virtual paths
 * and comma lists. Changes persist only through cfg.Commit(). The create calls commit once the
 * site, application or virtual directory exists and again after the per-path settings that need
 * it. The create, set, delete and control calls return 1 for success and 0 for failure.
 */
#include "commands/IisSevenConfig.h"

#include <climits>
#include <cstdio>
#include <functional>

#include "common/Strings.h"

namespace tarn::iis7 {

namespace {

using TNode = std::unique_ptr<IConfigNode>;

// Null when the section cannot be opened; every caller checks before use.
TNode Sites(IConfigSystem& cfg) {
  TNode section = cfg.Section("system.applicationHost/sites", kAppHostPath);
  return section;  // the section element holds the site collection
}

// Nullopt when the property is absent or, after trimming, not an integer, so a site with a
// malformed "id" never matches HasId.
std::optional<int32_t> IntOf(IConfigNode& n, const std::string& property) {
  auto t = n.Text(property);
  return t ? ParseInt32(Trim(*t)) : std::nullopt;
}

// The first collection item for which `match` holds, and its position.
TNode FindItem(IConfigNode& collection, const std::function<bool(IConfigNode&)>& match, size_t* at = nullptr) {
  // Null items are skipped rather than ending the search; `at` is written only on a match, so
  // callers keep their own initial value otherwise.
  size_t n = collection.Count();
  for (size_t i = 0; i < n; ++i) {
    TNode item = collection.Item(i);
    if (item && match(*item)) {
      if (at) *at = i;
      return item;
    }
  }
  return nullptr;
}

// A missing property never matches, not even an empty `value`; ignoreCase compares with SameText,
// otherwise the texts must be equal.
auto HasText(const std::string& property, const std::string& value, bool ignoreCase = false) {
  return [property, value, ignoreCase](IConfigNode& n) {
    auto t = n.Text(property);
    return t && (ignoreCase ? SameText(*t, value) : *t == value);
  };
}

// An absent or non-numeric id parses to nullopt and never equals `id`.
auto HasId(int32_t id) {
  return [id](IConfigNode& n) { return IntOf(n, "id") == id; };
}

TNode FindSite(IConfigNode& sites, int32_t id, size_t* at = nullptr) { return FindItem(sites, HasId(id), at); }

// The element a folder's properties live on: the root virtual directory of the
// application at the folder's path, else the virtual directory of that path in
// the root application.
TNode FolderElement(IConfigNode& site, const std::string& folder) {
  // Folder "shop\cart" becomes "/shop/cart". An application at that path (any case) wins with its
  // "/" directory; if that application has no "/" directory, the search falls back to the root
  // application's directory at "/shop/cart".
  std::string vpath = VirtualPath(folder);
  if (TNode app = FindItem(site, HasText("path", vpath, true))) {
    if (TNode dir = FindItem(*app, HasText("path", "/"))) return dir;
  }
  if (TNode root = FindItem(site, HasText("path", "/"))) return FindItem(*root, HasText("path", vpath, true));
  return nullptr;
}

// Adds an item with a key property unless one with that key is there; sets the
// other properties either way.
TNode EnsureItem(IConfigNode& collection, const std::string& elementName, const std::string& key,
                 const std::string& value, bool* added = nullptr) {
  // An existing item with that key (compared in any case) is returned untouched; `added` is set
  // only for a new item and never cleared, so callers initialise it.
  if (TNode found = FindItem(collection, HasText(key, value, true))) return found;
  TNode item = collection.NewItem(elementName);
  // Null when the new item cannot be made, keyed or added, so a half-made item is never returned.
  if (!item || !item->SetText(key, value) || !collection.AddItem(*item)) return nullptr;
  if (added) *added = true;
  return item;
}

bool SetSectionBool(IConfigSystem& cfg, const std::string& section, const std::string& path,
                    const std::string& property, bool value) {
  // False when the section at `path` cannot be opened or the flag cannot be set; nothing is
  // committed here.
  TNode s = cfg.Section(section, path);
  return s && s->SetBool(property, value);
}

}  // namespace

// An empty address stands for all addresses: ("", "80", "shop") gives "*:80:shop".
std::string BindingInformation(const std::string& address, const std::string& port, const std::string& hostHeader) {
  return (address.empty() ? std::string("*") : address) + ":" + port + ":" + hostHeader;
}

// Flags join in a fixed order with ", ": read plus execute level 2 gives "Read, Script, Execute";
// no flag at all gives "None".
std::string AccessPolicy(bool read, bool write, bool source, int32_t executeLevel) {
  std::vector<std::string> flags;
  if (read) flags.push_back("Read");
  if (write) flags.push_back("Write");
  if (executeLevel >= 1) flags.push_back("Script");
  if (executeLevel >= 2) flags.push_back("Execute");
  if (source) flags.push_back("Source");
  if (flags.empty()) return "None";
  std::string r;
  for (const std::string& f : flags) r += (r.empty() ? "" : ", ") + f;
  return r;
}

// Negative seconds count as 0; 3725 gives "01:02:05", and hours do not wrap, so 360000 gives
// "100:00:00".
std::string TimeSpanText(int32_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

// Backslashes become slashes, repeated slashes collapse, the leading slash is always there and a
// trailing one is dropped: "\shop\\cart\" gives "/shop/cart", and "" gives "/".
std::string VirtualPath(const std::string& folder) {
  std::string r = "/";
  for (char ch : folder) {
    char c = ch == '\\' ? '/' : ch;
    if (c == '/' && r.back() == '/') continue;
    r += c;
  }
  if (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

// The root folder adds nothing after the site name: site "Shop" with folder "cart" gives
// kAppHostPath followed by "/Shop/cart".
std::string FolderConfigPath(const std::string& siteName, const std::string& folder) {
  std::string v = VirtualPath(folder);
  return std::string(kAppHostPath) + "/" + siteName + (v == "/" ? "" : v);
}

// Splits at commas outside quotes. A quoted item keeps its text as written, with "" standing for
// one quote, and anything between its closing quote and the comma is dropped. Unquoted items are
// trimmed and empty items skipped: a, "b,""c""" , gives a and b,"c".
std::vector<std::string> CommaItems(const std::string& text) {
  std::vector<std::string> items;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && text[i] == ' ') ++i;
    std::string item;
    if (i < n && text[i] == '"') {
      for (++i; i < n; ++i) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          item += text[i];
        }
      }
      while (i < n && text[i] != ',') ++i;
    } else {
      while (i < n && text[i] != ',') item += text[i++];
      item = Trim(item);
    }
    if (!item.empty()) items.push_back(item);
    if (i < n && text[i] == ',') ++i;
  }
  return items;
}

// Site names in collection order joined by "$NEWLINE$"; a null item ends the list early, and a
// site without a name adds an empty entry.
std::string SiteList(IConfigSystem& cfg) {
  TNode sites = Sites(cfg);
  std::string r;
  if (!sites) return r;
  size_t n = sites->Count();
  for (size_t i = 0; i < n; ++i) {
    TNode site = sites->Item(i);
    if (!site) break;
    if (i) r += "$NEWLINE$";
    r += site->Text("name").value_or("");
  }
  return r;
}

// The name must match exactly, case included; 0 for no match or a non-numeric id.
int32_t SiteIndex(IConfigSystem& cfg, const std::string& name) {
  TNode sites = Sites(cfg);
  TNode site = sites ? FindItem(*sites, HasText("name", name)) : nullptr;
  return site ? IntOf(*site, "id").value_or(0) : 0;
}

// -1 when the sites section cannot be opened; otherwise the lowest unused id from 1, each
// candidate scanning the whole collection.
int32_t UniqueSiteIndex(IConfigSystem& cfg) {
  TNode sites = Sites(cfg);
  if (!sites) return -1;
  for (int32_t id = 1; id < INT32_MAX; ++id)
    if (!FindSite(*sites, id)) return id;
  return -1;
}

std::optional<std::string> GetProperty(IConfigSystem& cfg, int32_t site, const std::string& folder,
                                       const std::string& name) {
  TNode sites = Sites(cfg);
  TNode s = sites ? FindSite(*sites, site) : nullptr;
  if (!s) return std::nullopt;
  // An empty folder reads the property on the site element itself; otherwise it reads the element
  // FolderElement finds, giving nullopt when there is none or the property is unset.
  TNode target = folder.empty() ? std::move(s) : FolderElement(*s, folder);
  return target ? target->Text(name) : std::nullopt;
}

int32_t SetProperty(IConfigSystem& cfg, int32_t site, const std::string& folder, const std::string& name,
                    const std::string& value) {
  TNode sites = Sites(cfg);
  TNode s = sites ? FindSite(*sites, site) : nullptr;
  if (!s) return 0;
  TNode target = folder.empty() ? std::move(s) : FolderElement(*s, folder);
  // 1 only when the value is set and the commit succeeds.
  return target && target->SetText(name, value) && cfg.Commit() ? 1 : 0;
}

int32_t CreateSite(IConfigSystem& cfg, const TSite& s) {
  TNode sites = Sites(cfg);
  if (!sites) return 0;
  // An integer index text is used as written; any other text takes the lowest free id.
  std::optional<int32_t> id = ParseInt32(Trim(s.indexText));
  if (!id) {
    int32_t next = UniqueSiteIndex(cfg);
    if (next < 0) return 0;
    id = next;
  }
  // An existing site with that id is renamed and reconfigured rather than rejected.
  TNode site = FindSite(*sites, *id);
  if (!site) {
    site = sites->NewItem("site");
    if (!site || !site->SetText("id", std::to_string(*id)) || !site->SetText("name", s.name) || !sites->AddItem(*site))
      return 0;
  } else if (!site->SetText("name", s.name)) {
    return 0;
  }
  // Failures of the auto start, limit and logging settings are not checked; only the site, its
  // bindings and the first commit decide the result.
  site->SetBool("serverAutoStart", s.autoStart);
  if (TNode bindings = site->Element("bindings")) {
    auto bind = [&bindings](const char* protocol, const std::string& info) {
      // A binding whose information text already exists (any case, either protocol) is kept as is,
      // so repeating the call adds no duplicate.
      if (FindItem(*bindings, HasText("bindingInformation", info, true))) return true;
      TNode b = bindings->NewItem("binding");
      return b && b->SetText("protocol", protocol) && b->SetText("bindingInformation", info) && bindings->AddItem(*b);
    };
    if (!s.port.empty() && !bind("http", BindingInformation(s.address, s.port, s.hostHeader))) return 0;
    if (!s.securePort.empty() && !bind("https", BindingInformation(s.address, s.securePort, s.hostHeader))) return 0;
  }
  if (TNode limits = site->Element("limits")) {
    limits->SetText("connectionTimeout", TimeSpanText(s.timeout));
    // Unlimited writes the largest 32-bit unsigned value.
    limits->SetText("maxConnections", s.unlimited ? "4294967295" : std::to_string(s.maxConnections));
  }
  if (TNode log = site->Element("logFile")) log->SetBool("enabled", s.logging);
  if (!cfg.Commit()) return 0;
  // Settings kept per site path: written once the site exists.
  SetSectionBool(cfg, "system.webServer/httpProtocol", FolderConfigPath(s.name, ""), "allowKeepAlive", s.keepAlive);
  // These restrictions are server-wide: executables allow every unlisted CGI, and ASP allows each
  // listed restriction whose path ends in "\asp.dll", in any case.
  if (s.asp || s.executables) {
    if (TNode restrictions = cfg.Section("system.webServer/security/isapiCgiRestriction", kAppHostPath)) {
      if (s.executables) restrictions->SetBool("notListedCgisAllowed", true);
      if (s.asp) {
        size_t n = restrictions->Count();
        for (size_t i = 0; i < n; ++i) {
          TNode r = restrictions->Item(i);
          auto path = r ? r->Text("path") : std::nullopt;
          if (path && path->size() >= 8 && SameText(path->substr(path->size() - 8), "\\asp.dll"))
            r->SetBool("allowed", true);
        }
      }
    }
  }
  // This commit's result is ignored; the site was already committed, so the call reports 1.
  cfg.Commit();
  return 1;
}

int32_t CreateFolder(IConfigSystem& cfg, const TFolder& f) {
  TNode sites = Sites(cfg);
  TNode site = sites ? FindSite(*sites, f.site) : nullptr;
  if (!site) return 0;
  std::string siteName = site->Text("name").value_or("");
  std::string vpath = VirtualPath(f.folder);
  // A named pool is added to the application pools, when absent, before any application refers to
  // it.
  if (!f.pool.empty()) {
    TNode pools = cfg.Section("system.applicationHost/applicationPools", kAppHostPath);
    if (!pools || !EnsureItem(*pools, "add", "name", f.pool)) return 0;
  }
  // An application for a protected folder (and always for the root), a plain
  // virtual directory of the root application otherwise.
  TNode dir;
  // Folder "" gives path "/", which always becomes an application. Folder "cart" with protection 0
  // becomes directory "/cart" under the root application and fails when that root application is
  // missing.
  if (f.protection != 0 || vpath == "/") {
    TNode app = EnsureItem(*site, "application", "path", vpath);
    if (!app) return 0;
    if (!f.pool.empty() && !app->SetText("applicationPool", f.pool)) return 0;
    dir = EnsureItem(*app, "virtualDirectory", "path", "/");
  } else {
    TNode root = FindItem(*site, HasText("path", "/"));
    if (!root) return 0;
    dir = EnsureItem(*root, "virtualDirectory", "path", vpath);
  }
  // The structure is committed before the per-path sections, which are addressed by the folder's
  // configuration path.
  if (!dir || !dir->SetText("physicalPath", f.path) || !cfg.Commit()) return 0;

  std::string at = FolderConfigPath(siteName, f.folder);
  // Setting failures accumulate in ok. A missing handlers, default document or static content
  // section is passed over, while a section SetSectionBool cannot open counts as a failure.
  bool ok = true;
  if (TNode handlers = cfg.Section("system.webServer/handlers", at))
    ok &= handlers->SetText("accessPolicy", AccessPolicy(f.read, f.write, f.source, f.executeLevel));
  ok &= SetSectionBool(cfg, "system.webServer/directoryBrowse", at, "enabled", f.browsing);
  ok &= SetSectionBool(cfg, "system.webServer/httpLogging", at, "dontLog", !f.logging);
  ok &= SetSectionBool(cfg, "system.webServer/security/authentication/anonymousAuthentication", at, "enabled",
                       f.anonymous);
  ok &= SetSectionBool(cfg, "system.webServer/security/authentication/windowsAuthentication", at, "enabled", f.ntlm);
  ok &= SetSectionBool(cfg, "system.webServer/security/authentication/basicAuthentication", at, "enabled", f.basic);
  if (TNode docs = cfg.Section("system.webServer/defaultDocument", at)) {
    ok &= docs->SetBool("enabled", f.defaultDocOn);
    if (TNode files = docs->Element("files"))
      for (const std::string& doc : CommaItems(f.defaultDocs)) ok &= EnsureItem(*files, "add", "value", doc) != nullptr;
  }
  std::vector<std::string> mime = CommaItems(f.mime);
  if (!mime.empty()) {
    if (TNode content = cfg.Section("system.webServer/staticContent", at)) {
      for (const std::string& entry : mime) {
        size_t eq = entry.find('=');
        // An entry without "=" maps its whole text to an empty type; an existing mapping for the
        // extension gets its type overwritten.
        std::string ext = entry.substr(0, eq), type = eq == std::string::npos ? "" : entry.substr(eq + 1);
        TNode m = EnsureItem(*content, "mimeMap", "fileExtension", ext);
        ok &= m && m->SetText("mimeType", type);
      }
    }
  }
  // The last commit runs even when a setting failed, so the settings that worked are kept while
  // the call reports 0.
  return cfg.Commit() && ok ? 1 : 0;
}

int32_t DeleteFolder(IConfigSystem& cfg, int32_t site, const std::string& folder) {
  TNode sites = Sites(cfg);
  TNode s = sites ? FindSite(*sites, site) : nullptr;
  if (!s) return 0;
  std::string vpath = VirtualPath(folder);
  size_t at = 0;
  // An application at the path is removed first, with all its directories; only otherwise is a
  // directory of the root application removed. An empty folder maps to "/", the root application.
  if (FindItem(*s, HasText("path", vpath, true), &at)) return s->RemoveItem(at) && cfg.Commit() ? 1 : 0;
  TNode root = FindItem(*s, HasText("path", "/"));
  if (root && FindItem(*root, HasText("path", vpath, true), &at)) return root->RemoveItem(at) && cfg.Commit() ? 1 : 0;
  return 0;
}

int32_t DeleteSite(IConfigSystem& cfg, int32_t site) {
  TNode sites = Sites(cfg);
  size_t at = 0;
  if (!sites || !FindSite(*sites, site, &at)) return 0;
  return sites->RemoveItem(at) && cfg.Commit() ? 1 : 0;
}

int32_t ControlSite(IConfigSystem& cfg, int32_t site, int32_t action) {
  TNode sites = Sites(cfg);
  TNode s = sites ? FindSite(*sites, site) : nullptr;
  if (!s) return 0;
  // Sites of IIS 7 can be started and stopped; pause and continue start the site.
  switch (action) {
    case 0: case 2: case 3: return s->Run("Start") ? 1 : 0;
    case 1: return s->Run("Stop") ? 1 : 0;
    // Any other code returns 0 without touching the site.
    default: return 0;
  }
}

std::string AnonymousUser(IConfigSystem& cfg) {
  TNode s = cfg.Section("system.webServer/security/authentication/anonymousAuthentication", kAppHostPath);
  // Reads the server-wide anonymous user; empty when the section or its userName is missing.
  return s ? s->Text("userName").value_or("") : std::string();
}

int32_t SiteState(IConfigSystem& cfg, int32_t site) {
  TNode sites = Sites(cfg);
  TNode s = sites ? FindSite(*sites, site) : nullptr;
  if (!s) return -1;
  // -1 when the site is missing or its state is not an integer.
  return IntOf(*s, "state").value_or(-1);
}

}  // namespace tarn::iis7
