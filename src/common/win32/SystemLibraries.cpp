#include "common/win32/SystemLibraries.h"

namespace tarn {

namespace {

// The address of `name` in the system library `dll`, loaded on first use (from
// the system folder only) and kept for the rest of the run.
FARPROC Bind(const char* dll, const char* name) {
  HMODULE m = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m) m = LoadLibraryA(dll);  // systems without the search flags
  return m ? GetProcAddress(m, name) : nullptr;
}

template <typename Fn>
Fn BindAs(const char* dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(Bind(dll, name)));
}

}  // namespace

BOOL LatePlaySound(LPCSTR sound, HMODULE module, DWORD flags) {
  using Fn = BOOL(WINAPI*)(LPCSTR, HMODULE, DWORD);
  static const Fn play = BindAs<Fn>("winmm.dll", "PlaySoundA");
  return play ? play(sound, module, flags) : FALSE;
}

BOOL LateTransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT colour) {
  using Fn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
  static const Fn blt = BindAs<Fn>("msimg32.dll", "TransparentBlt");
  return blt ? blt(dest, x, y, w, h, src, sx, sy, sw, sh, colour) : FALSE;
}

const TSocketApi& SocketApi() {
  static const TSocketApi api = [] {
    TSocketApi a;
    TSocketApi b;
#define TARN_BIND_SOCKET(name) b.name = BindAs<decltype(b.name)>("ws2_32.dll", #name); if (!b.name) return a;
    TARN_BIND_SOCKET(WSAStartup)
    TARN_BIND_SOCKET(WSAGetLastError)
    TARN_BIND_SOCKET(closesocket)
    TARN_BIND_SOCKET(connect)
    TARN_BIND_SOCKET(freeaddrinfo)
    TARN_BIND_SOCKET(getaddrinfo)
    TARN_BIND_SOCKET(ioctlsocket)
    TARN_BIND_SOCKET(recv)
    TARN_BIND_SOCKET(select)
    TARN_BIND_SOCKET(send)
    TARN_BIND_SOCKET(setsockopt)
    TARN_BIND_SOCKET(socket)
#undef TARN_BIND_SOCKET
    b.bound = true;
    return b;
  }();
  return api;
}

}  // namespace tarn
