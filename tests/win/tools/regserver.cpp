// A COM-server stand-in for the Register Library tests: registering sets the
// value "Registered" of HKEY_CURRENT_USER\Software\Tarnwickdale Test to the DLL's
// own path, unregistering deletes it.
#include <windows.h>

static HMODULE self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(self, path, MAX_PATH);
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tarnwickdale Test", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  LONG r = RegSetValueExA(key, "Registered", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), lstrlenA(path) + 1);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tarnwickdale Test", 0, KEY_WRITE, &key) != ERROR_SUCCESS)
    return E_FAIL;
  LONG r = RegDeleteValueA(key, "Registered");
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}
