// Functions of system libraries that only some runs need (a sound, a transparent
// glyph, the engine's own HTTP download), bound at their first call instead of
// being imported: every library loaded with the program costs every run its load,
// its initialisation and its detach at exit (winmm also brings the audio codec
// manager, which reads and writes its registry cache). When a library or function
// cannot be bound, the call fails the way the function reports failure.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace tarn {

// winmm's PlaySoundA; FALSE when winmm cannot be bound.
BOOL LatePlaySound(LPCSTR sound, HMODULE module, DWORD flags);
// msimg32's TransparentBlt; FALSE when msimg32 cannot be bound.
BOOL LateTransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT colour);

// The socket functions of the HTTP download (ws2_32).
struct TSocketApi {
  bool bound = false;
  int(WSAAPI* WSAStartup)(WORD, LPWSADATA) = nullptr;
  int(WSAAPI* WSAGetLastError)() = nullptr;
  int(WSAAPI* closesocket)(SOCKET) = nullptr;
  int(WSAAPI* connect)(SOCKET, const sockaddr*, int) = nullptr;
  void(WSAAPI* freeaddrinfo)(addrinfo*) = nullptr;
  int(WSAAPI* getaddrinfo)(const char*, const char*, const addrinfo*, addrinfo**) = nullptr;
  int(WSAAPI* ioctlsocket)(SOCKET, long, u_long*) = nullptr;
  int(WSAAPI* recv)(SOCKET, char*, int, int) = nullptr;
  int(WSAAPI* select)(int, fd_set*, fd_set*, fd_set*, const timeval*) = nullptr;
  int(WSAAPI* send)(SOCKET, const char*, int, int) = nullptr;
  int(WSAAPI* setsockopt)(SOCKET, int, int, const char*, int) = nullptr;
  SOCKET(WSAAPI* socket)(int, int, int) = nullptr;
};
// Bound once, on the first call; `bound` is false (and no pointer is set) when
// ws2_32 or any of the functions is missing.
const TSocketApi& SocketApi();

}  // namespace tarn
