// A stand-in for the archive library that crashes half-way through an extraction:
// it writes one file into the target folder, then dereferences a null pointer. The
// end-to-end tests put it beside a setup as oru.lib to check that a crash inside a
// library ends a silent run with an exit code (no system error box) and that the
// support folder still goes.
#include <windows.h>

#include <cstdint>

namespace {
char kName[] = "written.txt";
char* g_entry[12] = {kName};  // one 48-byte entry record: the path pointer first
}  // namespace

extern "C" {

__declspec(dllexport) intptr_t __stdcall OpenListArchive(const char*, int, void*, int, int, int, const char*,
                                                         void** entries, int32_t* count) {
  *entries = g_entry;
  *count = 1;
  return 1;
}

__declspec(dllexport) int __stdcall CloseListArchive(intptr_t) { return 1; }

__declspec(dllexport) int __stdcall ExtractArchive(const char*, int, const char* target, void*, int, const char*,
                                                   void*, void*, void*, void*) {
  char path[MAX_PATH * 2];
  wsprintfA(path, "%s%s", target, kName);
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (h != INVALID_HANDLE_VALUE) {
    WriteFile(h, "partial", 7, &written, nullptr);
    CloseHandle(h);
  }
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 1;
}

__declspec(dllexport) int __stdcall GetLastArchiveError() { return 0; }
}
