// The system libraries that only some runs need are not loaded with the program but
// at the first call of one of their functions, which then works as if imported.
#include <gtest/gtest.h>

#include "common/win32/SystemLibraries.h"
#include "dialogs/win32/WinDialogHost.h"

using namespace tarn;

TEST(LateLibraries, LoadedAtTheirFirstCallAndThenWorking) {
  // None of them is loaded before its first call (the test program is linked the
  // way the engine is).
  for (const char* dll : {"winmm.dll", "msimg32.dll", "ws2_32.dll"})
    EXPECT_EQ(GetModuleHandleA(dll), nullptr) << dll << " loaded at start-up";

  // Sockets: start-up and a socket of the engine's own download.
  const TSocketApi& ws = SocketApi();
  ASSERT_TRUE(ws.bound);
  WSADATA data;
  ASSERT_EQ(ws.WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET s = ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_NE(s, INVALID_SOCKET);
  if (s != INVALID_SOCKET) ws.closesocket(s);
  EXPECT_NE(GetModuleHandleA("ws2_32.dll"), nullptr);

  // A transparent copy of a glyph: the transparent colour stays out.
  HDC screen = GetDC(nullptr);
  HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
  HBITMAP a = CreateCompatibleBitmap(screen, 2, 1), b = CreateCompatibleBitmap(screen, 2, 1);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldA = SelectObject(src, a), oldB = SelectObject(dst, b);
  SetPixel(src, 0, 0, RGB(255, 0, 255));
  SetPixel(src, 1, 0, RGB(0, 0, 255));
  SetPixel(dst, 0, 0, RGB(0, 255, 0));
  SetPixel(dst, 1, 0, RGB(0, 255, 0));
  EXPECT_TRUE(LateTransparentBlt(dst, 0, 0, 2, 1, src, 0, 0, 2, 1, RGB(255, 0, 255)));
  EXPECT_EQ(GetPixel(dst, 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dst, 1, 0), RGB(0, 0, 255));
  SelectObject(src, oldA);
  SelectObject(dst, oldB);
  DeleteObject(a);
  DeleteObject(b);
  DeleteDC(src);
  DeleteDC(dst);
  EXPECT_NE(GetModuleHandleA("msimg32.dll"), nullptr);

  // The hot spot's sound: a missing file is played without a fault (the answer
  // depends on the sound system).
  SystemHotSpotActions().playSound("C:\\no such folder\\none.wav");
  EXPECT_NE(GetModuleHandleA("winmm.dll"), nullptr);
}
