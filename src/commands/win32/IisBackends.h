// The two back ends of the web server commands (Win32 layer only): the IIS 7
// interface library (IisSeven.cpp) and the metabase through its automation
// objects (IisMetabase.cpp). Every failure is silent: the callers get the
// default results the commands document.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn::iis {

// ---- IIS 7 interface library ---------------------------------------------------------------------

// Whether the local web server is version 7 or later (read at every call).
bool SevenMode();
// Writes the carried library to the support folder the first time in this run.
// False when it cannot be written (the caller reports the error).
bool PrepareSevenLibrary();
// The file the library was (or would be) written to.
std::string SevenLibraryPath();

std::string SevenSiteList();
int32_t SevenSiteIndex(const std::string& name);
std::string SevenGetProperty(int32_t site, const std::string& folder, const std::string& name);
void SevenSetProperty(int32_t site, const std::string& folder, const std::string& name, const std::string& value);

struct TSiteSpec {
  std::string name, indexText, address, hostHeader, port, securePort;
  int32_t timeout = 0;
  bool keepAlive = false, logging = false, asp = false, executables = false, unlimited = false, flag13 = false;
  int32_t maxConnections = 0, serverSize = 0;
};
void SevenCreateSite(const TSiteSpec& s);

struct TFolderSpec {
  std::string folder, path;
  bool source = false, read = false, write = false, browsing = false, logging = false, indexing = false;
  int32_t protection = 0;
  std::string pool;
  int32_t executeLevel = 0;
  bool defaultDocOn = false;
  std::string defaultDocs, footer;
  bool anonymous = false, ntlm = false, basic = false;
  std::string mimeText;  // as written: the IIS 7 library reads the comma text itself
  std::vector<std::pair<std::string, std::string>> mime;
  int32_t site = 0;
};
void SevenCreateFolder(const TFolderSpec& f);
void SevenDeleteFolder(int32_t site, const std::string& folder);
void SevenDeleteSite(int32_t site);
void SevenControlSite(int32_t site, int32_t action);
std::string SevenAnonymousUser();

// ---- metabase ------------------------------------------------------------------------------------

std::string MetabaseSiteList(const std::string& host);
int32_t MetabaseSiteIndex(const std::string& host, const std::string& name);
std::optional<int32_t> MetabaseNextFreeIndex(const std::string& host);
// nullopt: the metabase could not be read.
std::optional<std::string> MetabaseGetProperty(const std::string& host, bool site, int32_t index,
                                               const std::string& folder, const std::string& name);
void MetabaseSetProperty(const std::string& host, bool site, int32_t index, const std::string& folder,
                         const std::string& name, const std::string& value);
void MetabaseCreateSite(const std::string& host, int32_t index, const TSiteSpec& s);
// True when the folder was configured (the ASP.NET registration follows only then).
bool MetabaseCreateFolder(const std::string& host, const TFolderSpec& f);
void MetabaseDeleteFolder(const std::string& host, int32_t site, const std::string& folder);
void MetabaseDeleteSite(const std::string& host, int32_t site);
void MetabaseControlSite(const std::string& host, int32_t site, int32_t action);
std::string MetabaseAnonymousUser(const std::string& host);

}  // namespace tarn::iis
