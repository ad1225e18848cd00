// The platform record: every service of the operating system that the portable
// core reaches, in one place. The composition root (the launcher) fills it once at
// start-up, before any worker thread starts, with the Windows implementations
// (Win32Platform); tests install fakes through tests/support/TestProcess.h. An
// empty member means the portable default: a 32-bit machine without WOW64, text
// files through the C library, ASCII case mapping, no system facts.
#pragma once
#include "platform/SystemInfo.h"
#include "platform/TextFiles.h"
#include "platform/UserInterface.h"
#include "platform/Wow64.h"

namespace tarn {

class IDialogManager;  // dialogs/DialogManager.h: the subsystem above defines it

struct TPlatform {
  IWow64Platform* wow64 = nullptr;   // WOW64 test, file-system redirection (registry views follow from it)
  ITextFileSystem* files = nullptr;  // text files: the engine's own and the text-file commands'
  TCaseMapper upper, lower;          // the user locale's case mapping
  ISystemInfo* system = nullptr;     // owner, organisation, rights, date and time formats, folders
  IUserInterface* ui = nullptr;      // the wizard's host: progress refresh (dialogs)
  ILineMedia* media = nullptr;       // web media blocks fetched before a line (media)
  IDialogManager* dialogs = nullptr; // shows the wizard's dialogs (none: nothing is shown, NEXT)
  // To come with their subsystems: the installer (msi.dll), HTTP and the clock.
};

// Installs the record (replacing the one before) and returns the one it replaced.
TPlatform InstallPlatform(TPlatform platform);
const TPlatform& Platform();

#ifdef _WIN32
// The record of the Windows implementations (platform/win32/Win32Platform.cpp).
TPlatform Win32Platform();
#endif

}  // namespace tarn
