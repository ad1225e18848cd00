// An out-of-process COM-server stand-in for the Register Library tests: started
// with /regserver it sets the value "ExeRegistered" of HKEY_CURRENT_USER\Software\
// Tarnwickdale Test to its command line; with /unregserver it deletes the value.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* line = GetCommandLineA();
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tarnwickdale Test", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 2;
  LONG r = ERROR_INVALID_PARAMETER;
  if (std::strstr(line, " /unregserver"))
    r = RegDeleteValueA(key, "ExeRegistered");
  else if (std::strstr(line, " /regserver"))
    r = RegSetValueExA(key, "ExeRegistered", 0, REG_SZ, reinterpret_cast<const BYTE*>(line), lstrlenA(line) + 1);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? 0 : 1;
}
