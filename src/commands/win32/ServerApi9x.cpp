/*
 * Wraps the share and access-list calls of a server library that the file loads by name, and
 * starts a scheduler program when its window is not found. The library is loaded once, and each
 * call looks up its function, so every operation returns false when the library or the function is
 * missing. Records are byte-packed structs laid out as the library's level-50 share and level-2
 * access records. Access lists are written as one buffer holding the header, the entries and the
 * names the entries point to. They are read back through the same layout, with the buffer grown
 * once on demand.
 */
#include "commands/win32/ServerApi9x.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace tarn::win9x {

namespace {

// The server library's records are byte-packed.
#pragma pack(push, 1)
struct TShareInfo50 {
  // Holds at most 12 characters plus a terminator, through CopyField.
  char netname[13];
  unsigned char type;
  unsigned short flags;
  char* remark;
  char* path;
  char rwPassword[9];
  char roPassword[9];
};
struct TAccessInfo2 {
  char* resource;
  short attr;
  short count;
};
struct TAccessList2 {
  char* name;
  unsigned short access;
};
#pragma pack(pop)
// These sizes hold only where pointers take 4 bytes, so the asserts tie the build to 32-bit code.
static_assert(sizeof(TShareInfo50) == 42 && sizeof(TAccessInfo2) == 8 && sizeof(TAccessList2) == 6,
              "the server library's record layouts");

// The two values that TShareInfo50::type takes.
constexpr unsigned char kDiskTree = 0, kPrintQueue = 1;
constexpr unsigned kSuccess = 0;
constexpr unsigned kMoreData = 234;        // ERROR_MORE_DATA
constexpr unsigned kBufTooSmall = 2123;    // NERR_BufTooSmall
constexpr unsigned kResourceNotFound = 2222;  // NERR_ResourceNotFound
constexpr short kAllParameters = 0;        // PARMNUM_ALL

using TNetShareAdd = unsigned(WINAPI*)(const char*, short, const char*, unsigned short);
using TNetShareDel = unsigned(WINAPI*)(const char*, const char*, unsigned short);
using TNetAccessAdd = unsigned(WINAPI*)(const char*, short, char*, unsigned short);
using TNetAccessDel = unsigned(WINAPI*)(const char*, char*);
using TNetAccessGetInfo = unsigned(WINAPI*)(const char*, char*, short, char*, unsigned short, unsigned short*);
using TNetAccessSetInfo = unsigned(WINAPI*)(const char*, char*, short, char*, unsigned short, short);

// Bound at first use and kept for the run (it exists only on that family).
HMODULE ServerLibrary() {
  // Loaded once per run and never freed. Where the library does not exist this is nullptr, and
  // every ServerApi lookup gives nullptr too.
  static HMODULE lib = LoadLibraryA("svrapi.dll");
  return lib;
}

template <typename F>
F ServerApi(const char* name) {
  HMODULE lib = ServerLibrary();
  return lib ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
}

// An empty server name is passed as nullptr, which the Net functions take as the local machine.
const char* ServerArg(const std::string& server) { return server.empty() ? nullptr : server.c_str(); }

// Always leaves a terminator. A 20-character text in the 13-byte netname copies 12 characters; a
// 5-character text copies all 5, with the rest zero.
void CopyField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

// A level-2 record in one buffer: the header, the entries, then the names they point to.
std::vector<char> AccessBuffer(std::string& resource, const TUserAccessList& list) {
  // For example, two names of 3 and 2 characters take a header of 8 plus 2 × 6 = 20 bytes. The
  // names start at offset 20, so the total is 20 + 4 + 3 = 27.
  size_t size = sizeof(TAccessInfo2) + list.size() * sizeof(TAccessList2);
  size_t names = size;
  for (const TUserAccess& e : list) size += e.name.size() + 1;
  std::vector<char> buf(size);
  // The header points into the caller's resource string, which must outlive the buffer's use.
  // Entries point into buf itself, and those pointers survive the return because moving or eliding
  // a vector keeps its storage.
  TAccessInfo2 info = {&resource[0], 0, static_cast<short>(list.size())};
  std::memcpy(buf.data(), &info, sizeof info);
  for (size_t i = 0; i < list.size(); ++i) {
    char* name = buf.data() + names;
    std::memcpy(name, list[i].name.c_str(), list[i].name.size() + 1);
    names += list[i].name.size() + 1;
    TAccessList2 entry = {name, list[i].rights};
    std::memcpy(buf.data() + sizeof(TAccessInfo2) + i * sizeof(TAccessList2), &entry, sizeof entry);
  }
  return buf;
}

}  // namespace

bool AddShare(const std::string& server, const std::string& name, bool disk, const std::string& remark,
              const std::string& path) {
  auto add = ServerApi<TNetShareAdd>("NetShareAdd");
  if (!add || !FitsShareName50(name)) return false;
  // The record takes writable char pointers, so it points into local copies that live until the
  // add call returns.
  std::string r = remark, p = path;
  TShareInfo50 info;
  std::memset(&info, 0, sizeof info);
  CopyField(info.netname, sizeof info.netname, name);
  info.type = disk ? kDiskTree : kPrintQueue;
  info.flags = kShare50Flags;
  info.remark = &r[0];
  info.path = &p[0];
  return add(ServerArg(server), 50, reinterpret_cast<const char*>(&info), sizeof info) == kSuccess;
}

bool DeleteShare(const std::string& server, const std::string& name) {
  auto del = ServerApi<TNetShareDel>("NetShareDel");
  return del && del(ServerArg(server), name.c_str(), 0) == kSuccess;
}

// Three outcomes: true with no record means the resource has no access list, true with a list is a
// successful read, and false is any other failure. Only the local server is asked.
bool ReadAccess(const std::string& resource, std::optional<TUserAccessList>& record) {
  auto get = ServerApi<TNetAccessGetInfo>("NetAccessGetInfo");
  if (!get) return false;
  std::string res = resource;
  std::vector<char> buf(4096);
  for (int attempt = 0; attempt < 2; ++attempt) {
    unsigned short avail = 0;
    unsigned rc = get(nullptr, &res[0], 2, buf.data(), static_cast<unsigned short>(buf.size()), &avail);
    if (rc == kResourceNotFound) {
      record.reset();
      return true;
    }
    // For example, avail of 6000 with the 4096-byte buffer regrows the buffer to 6000 and tries
    // once more. When avail is no larger than the buffer, the call falls through to failure.
    if ((rc == kBufTooSmall || rc == kMoreData) && avail > buf.size()) {
      buf.assign(avail, 0);
      continue;
    }
    if (rc != kSuccess) return false;
    TAccessInfo2 info;
    std::memcpy(&info, buf.data(), sizeof info);
    // The count is checked against the buffer before any entry is read, so entries cannot be read
    // past the buffer's end.
    if (info.count < 0 || sizeof info + size_t(info.count) * sizeof(TAccessList2) > buf.size()) return false;
    TUserAccessList list;
    for (short i = 0; i < info.count; ++i) {
      TAccessList2 entry;
      std::memcpy(&entry, buf.data() + sizeof info + i * sizeof entry, sizeof entry);
      // Names are copied out because they point into buf, which is freed on return.
      list.push_back({entry.name ? std::string(entry.name) : std::string(), entry.access});
    }
    record = std::move(list);
    return true;
  }
  // Reached only when the second attempt also asked for more room.
  return false;
}

bool WriteAccess(const std::string& resource, const TNetAccessWrite& write) {
  std::string res = resource;
  if (write.call == TNetAccessCall::Delete) {
    auto del = ServerApi<TNetAccessDel>("NetAccessDel");
    return del && del(nullptr, &res[0]) == kSuccess;
  }
  std::vector<char> buf = AccessBuffer(res, write.list);
  // The size travels as an unsigned short, so buffers over 65535 bytes are refused.
  if (buf.size() > 0xFFFF) return false;
  auto size = static_cast<unsigned short>(buf.size());
  if (write.call == TNetAccessCall::Add) {
    auto add = ServerApi<TNetAccessAdd>("NetAccessAdd");
    return add && add(nullptr, 2, buf.data(), size) == kSuccess;
  }
  auto set = ServerApi<TNetAccessSetInfo>("NetAccessSetInfo");
  return set && set(nullptr, &res[0], 2, buf.data(), size, kAllParameters) == kSuccess;
}

// True when the window already exists, or when the started program brings it up in time.
bool SchedulerProgramRunning() {
  auto running = [] { return FindWindowA(kSchedulerWindowClass, kSchedulerWindowTitle) != nullptr; };
  if (running()) return true;
  char dir[MAX_PATH];
  UINT n = GetSystemDirectoryA(dir, sizeof dir);
  // n at or above the buffer size means the directory did not fit, and the result is false.
  if (n == 0 || n >= sizeof dir) return false;
  std::string program = std::string(dir) + "\\" + kSchedulerProgram;
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, dir, &si, &pi)) return false;
  bool up = false;
  // Polls up to 100 × 100 ms, about ten seconds, and stops early when the process ends.
  for (int i = 0; i < 100 && !up; ++i) {
    if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;  // it ended without coming up
    up = running();
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The final check catches a window that appeared after the process ended or after the last poll.
  return up || running();
}

}  // namespace tarn::win9x
