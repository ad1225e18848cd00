// What the IIS 7 interface library (ahadmin_wrapper.dll) does with the web
// server's configuration, written against a small model of the configuration
// system: the library adapts the administration COM objects to it
// (win32/AhadminWrapper.cpp), the unit tests an in-memory tree. Results follow the
// library's functions: integers 1 done / 0 failed, -1 for an index or state that
// cannot be had.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarn::iis7 {

// One configuration element: its properties, child elements, its collection (when
// it has one) and its methods.
class IConfigNode {
 public:
  virtual ~IConfigNode() = default;
  virtual std::optional<std::string> Text(const std::string& property) = 0;
  // Writes a property; the text is converted to the property's type.
  virtual bool SetText(const std::string& property, const std::string& value) = 0;
  virtual bool SetBool(const std::string& property, bool value) = 0;
  virtual std::unique_ptr<IConfigNode> Element(const std::string& name) = 0;
  virtual size_t Count() = 0;
  virtual std::unique_ptr<IConfigNode> Item(size_t index) = 0;
  // A new collection item of that element name; AddItem puts it at the end.
  virtual std::unique_ptr<IConfigNode> NewItem(const std::string& elementName) = 0;
  virtual bool AddItem(IConfigNode& item) = 0;
  virtual bool RemoveItem(size_t index) = 0;
  // Runs a method of the element ("Start", "Stop").
  virtual bool Run(const std::string& method) = 0;
};

// The configuration system: sections by name and configuration path, and the
// commit of everything changed.
class IConfigSystem {
 public:
  virtual ~IConfigSystem() = default;
  virtual std::unique_ptr<IConfigNode> Section(const std::string& name, const std::string& path) = 0;
  virtual bool Commit() = 0;
};

inline constexpr const char* kAppHostPath = "MACHINE/WEBROOT/APPHOST";

// ---- conversions ---------------------------------------------------------------------------------

// "address:port:host" of a binding; an empty address is written "*".
std::string BindingInformation(const std::string& address, const std::string& port, const std::string& hostHeader);
// The handlers' access policy: "Read", "Write", "Script", "Execute", "Source" as
// selected (execute level >= 1 scripts, >= 2 executables), joined with ", ";
// "None" when nothing is selected.
std::string AccessPolicy(bool read, bool write, bool source, int32_t executeLevel);
// Seconds as a time span "hh:mm:ss" (negative: 0).
std::string TimeSpanText(int32_t seconds);
// The configuration path of a site or of a folder of it.
std::string FolderConfigPath(const std::string& siteName, const std::string& folder);
// A folder name as a virtual path: "/" for the root, "/name" otherwise (back
// slashes turned into slashes, no doubled slash).
std::string VirtualPath(const std::string& folder);
// Comma text items (quoted items with doubled quotes allowed).
std::vector<std::string> CommaItems(const std::string& text);

// ---- the twelve operations -----------------------------------------------------------------------

std::string SiteList(IConfigSystem& cfg);                        // names joined with $NEWLINE$
int32_t SiteIndex(IConfigSystem& cfg, const std::string& name);  // 0 when not found
int32_t UniqueSiteIndex(IConfigSystem& cfg);                     // first free id from 1; -1
std::optional<std::string> GetProperty(IConfigSystem& cfg, int32_t site, const std::string& folder,
                                       const std::string& name);
int32_t SetProperty(IConfigSystem& cfg, int32_t site, const std::string& folder, const std::string& name,
                    const std::string& value);

struct TSite {
  std::string name{}, indexText{}, address{}, hostHeader{}, port{}, securePort{};
  int32_t timeout = 0;
  bool keepAlive = false, logging = false, asp = false, executables = false, unlimited = false, autoStart = false;
  int32_t maxConnections = 0, serverSize = 0;
};
int32_t CreateSite(IConfigSystem& cfg, const TSite& s);

struct TFolder {
  std::string folder{};
  int32_t site = 0;
  std::string path{};
  bool source = false, read = false, write = false, browsing = false, logging = false, indexing = false;
  int32_t protection = 0, executeLevel = 0;
  bool defaultDocOn = false;
  std::string defaultDocs{}, footer{};
  bool anonymous = false, ntlm = false, basic = false;
  std::string mime{}, pool{};
};
int32_t CreateFolder(IConfigSystem& cfg, const TFolder& f);
int32_t DeleteFolder(IConfigSystem& cfg, int32_t site, const std::string& folder);
int32_t DeleteSite(IConfigSystem& cfg, int32_t site);
int32_t ControlSite(IConfigSystem& cfg, int32_t site, int32_t action);
std::string AnonymousUser(IConfigSystem& cfg);
int32_t SiteState(IConfigSystem& cfg, int32_t site);

}  // namespace tarn::iis7
