// Started by a hot-spot link in the dialog host's test: writes the parameters it
// was given to "started.txt" beside itself (through a temporary name, so the
// test never reads half a file) and ends.
#include <windows.h>

#include <cstring>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR parameters, int) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self);
  folder.erase(folder.find_last_of('\\') + 1);
  std::string tmp = folder + "started.tmp", done = folder + "started.txt";
  HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(h, parameters, static_cast<DWORD>(std::strlen(parameters)), &written, nullptr);
  CloseHandle(h);
  return MoveFileExA(tmp.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}
