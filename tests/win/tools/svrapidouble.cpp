// svrapi.dll of Windows 95/98/Me played by a log: the share and access-list calls
// the engine makes on that family, each written as one line to the file named by
// TARN_SVRAPI_LOG. Access records live in the file of the same name followed by
// ".acl" (one line per resource: the name, a tab, then name=rights pairs joined by
// ";"), so a test can give a resource a record before the run and read it after.
// Wine's own svrapi.dll only has stubs: it has no share-level server to talk to.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

#pragma pack(push, 1)
struct ShareInfo50 {
  char netname[13];
  unsigned char type;
  unsigned short flags;
  char* remark;
  char* path;
  char rwPassword[9];
  char roPassword[9];
};
struct AccessInfo2 {
  char* resource;
  short attr;
  short count;
};
struct AccessList2 {
  char* name;
  unsigned short access;
};
#pragma pack(pop)

constexpr unsigned kBufTooSmall = 2123, kResourceNotFound = 2222, kResourceExists = 2225, kInvalidLevel = 124;

using Entries = std::vector<std::pair<std::string, unsigned>>;
using Records = std::map<std::string, Entries>;

std::string LogPath() {
  const char* p = std::getenv("TARN_SVRAPI_LOG");
  return p ? p : "";
}

void Log(const std::string& line) {
  std::string path = LogPath();
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Text(const char* s) { return s ? std::string(s) : std::string("-"); }

std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

Records Load() {
  Records records;
  std::string path = LogPath();
  FILE* f = path.empty() ? nullptr : std::fopen((path + ".acl").c_str(), "rb");
  if (!f) return records;
  std::string l;
  for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f)) {
    if (ch != '\n') {
      l += static_cast<char>(ch);
      continue;
    }
    std::string line;
    line.swap(l);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    Entries& entries = records[line.substr(0, tab)];
    std::string rest = line.substr(tab + 1);
    size_t pos = 0;
    while (pos < rest.size()) {
      size_t end = rest.find(';', pos);
      if (end == std::string::npos) end = rest.size();
      std::string pair = rest.substr(pos, end - pos);
      size_t eq = pair.find('=');
      if (eq != std::string::npos)
        entries.push_back({pair.substr(0, eq), static_cast<unsigned>(std::strtoul(pair.c_str() + eq + 1, nullptr, 16))});
      pos = end + 1;
    }
  }
  std::fclose(f);
  return records;
}

std::string EntriesText(const Entries& entries) {
  std::string s;
  for (const auto& [name, rights] : entries) s += (s.empty() ? "" : ";") + name + "=" + Hex(rights);
  return s;
}

void Save(const Records& records) {
  std::string path = LogPath();
  if (path.empty()) return;
  if (FILE* f = std::fopen((path + ".acl").c_str(), "wb")) {
    for (const auto& [resource, entries] : records)
      std::fprintf(f, "%s\t%s\n", resource.c_str(), EntriesText(entries).c_str());
    std::fclose(f);
  }
}

// A level-2 record handed in: the resource and its entries, with the call's checks.
bool ReadRecord(const char* buf, unsigned short size, std::string& resource, Entries& entries) {
  if (!buf || size < sizeof(AccessInfo2)) return false;
  AccessInfo2 info;
  std::memcpy(&info, buf, sizeof info);
  if (info.count < 0 || sizeof info + size_t(info.count) * sizeof(AccessList2) > size) return false;
  resource = Text(info.resource);
  for (short i = 0; i < info.count; ++i) {
    AccessList2 e;
    std::memcpy(&e, buf + sizeof info + i * sizeof e, sizeof e);
    entries.push_back({Text(e.name), e.access});
  }
  return true;
}

}  // namespace

extern "C" {

__declspec(dllexport) unsigned WINAPI NetShareAdd(const char* server, short level, const char* buf,
                                                  unsigned short size) {
  std::string line = "ShareAdd server=" + Text(server) + " level=" + std::to_string(level) + " size=" + std::to_string(size);
  if (level == 50 && buf && size >= sizeof(ShareInfo50)) {
    ShareInfo50 info;
    std::memcpy(&info, buf, sizeof info);
    auto field = [](const char* f, size_t n) { return std::string(f, strnlen(f, n)); };
    line += " name=" + field(info.netname, sizeof info.netname) + " type=" + std::to_string(info.type) +
            " flags=" + Hex(info.flags) + " remark=" + Text(info.remark) + " path=" + Text(info.path) +
            " rw=" + field(info.rwPassword, sizeof info.rwPassword) + " ro=" + field(info.roPassword, sizeof info.roPassword);
  }
  Log(line);
  return level == 50 ? 0 : kInvalidLevel;
}

__declspec(dllexport) unsigned WINAPI NetShareDel(const char* server, const char* name, unsigned short reserved) {
  Log("ShareDel server=" + Text(server) + " name=" + Text(name) + " reserved=" + std::to_string(reserved));
  return 0;
}

__declspec(dllexport) unsigned WINAPI NetAccessGetInfo(const char* server, char* resource, short level, char* buf,
                                                       unsigned short size, unsigned short* avail) {
  Log("AccessGetInfo server=" + Text(server) + " resource=" + Text(resource) + " level=" + std::to_string(level));
  if (level != 2) return kInvalidLevel;
  Records records = Load();
  auto it = records.find(Text(resource));
  if (it == records.end()) return kResourceNotFound;
  const Entries& entries = it->second;
  size_t need = sizeof(AccessInfo2) + entries.size() * sizeof(AccessList2) + std::string(resource).size() + 1;
  for (const auto& e : entries) need += e.first.size() + 1;
  if (avail) *avail = static_cast<unsigned short>(need);
  if (need > size) return kBufTooSmall;
  char* strings = buf + sizeof(AccessInfo2) + entries.size() * sizeof(AccessList2);
  auto put = [&](const std::string& s) {
    char* at = strings;
    std::memcpy(at, s.c_str(), s.size() + 1);
    strings += s.size() + 1;
    return at;
  };
  AccessInfo2 info = {put(resource), 0, static_cast<short>(entries.size())};
  std::memcpy(buf, &info, sizeof info);
  for (size_t i = 0; i < entries.size(); ++i) {
    AccessList2 e = {put(entries[i].first), static_cast<unsigned short>(entries[i].second)};
    std::memcpy(buf + sizeof info + i * sizeof e, &e, sizeof e);
  }
  return 0;
}

__declspec(dllexport) unsigned WINAPI NetAccessAdd(const char* server, short level, char* buf, unsigned short size) {
  std::string resource;
  Entries entries;
  if (level != 2 || !ReadRecord(buf, size, resource, entries)) {
    Log("AccessAdd server=" + Text(server) + " level=" + std::to_string(level) + " refused");
    return kInvalidLevel;
  }
  Log("AccessAdd server=" + Text(server) + " level=2 resource=" + resource + " entries=" + EntriesText(entries));
  Records records = Load();
  if (records.count(resource)) return kResourceExists;
  records[resource] = entries;
  Save(records);
  return 0;
}

__declspec(dllexport) unsigned WINAPI NetAccessSetInfo(const char* server, char* resource, short level, char* buf,
                                                       unsigned short size, short parmnum) {
  std::string inRecord;
  Entries entries;
  if (level != 2 || !ReadRecord(buf, size, inRecord, entries)) {
    Log("AccessSetInfo server=" + Text(server) + " resource=" + Text(resource) + " level=" + std::to_string(level) +
        " refused");
    return kInvalidLevel;
  }
  Log("AccessSetInfo server=" + Text(server) + " resource=" + Text(resource) + " level=2 parmnum=" +
      std::to_string(parmnum) + " record=" + inRecord + " entries=" + EntriesText(entries));
  Records records = Load();
  auto it = records.find(Text(resource));
  if (it == records.end()) return kResourceNotFound;
  it->second = entries;
  Save(records);
  return 0;
}

__declspec(dllexport) unsigned WINAPI NetAccessDel(const char* server, char* resource) {
  Log("AccessDel server=" + Text(server) + " resource=" + Text(resource));
  Records records = Load();
  if (!records.erase(Text(resource))) return kResourceNotFound;
  Save(records);
  return 0;
}

}  // extern "C"
