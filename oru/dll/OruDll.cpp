// stdcall interface of oru.lib (placeholder until the container lands).
#include <windows.h>
extern "C" __declspec(dllexport) int __stdcall GetLastArchiveError() { return 1000; }
