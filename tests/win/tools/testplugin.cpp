// A plug-in library whose misbehaviour the end-to-end tests choose with the
// parameter text (the first word; the rest is the text it adds to the variables
// when it gives any back, as "NAME,VALUE" comma text):
//   fail            first call returns -1
//   crash           access violation in the first call
//   illegal         illegal instruction in the first call
//   empty           gives back an empty text
//   second NAME,V   announces a text with NAME set, then raises an exception in the second call
//   nonul NAME,V    gives back the text without a terminating NUL (the last buffer byte is not NUL)
//   sleep NAME,V    never calls the progress callback, sleeps 3 s, then gives the text back
//   slow            calls the progress callback every 50 ms for up to 60 s; sets
//                   PLUGIN_END to CANCELLED when told to stop, to DONE otherwise
//   ok NAME,V       gives back the variables with NAME set
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "../../../examples/plugin/tarnplugin.h"

namespace {
std::string g_text;
}

extern "C" __declspec(dllexport) int32_t __stdcall RunTimeExecute(uint32_t, const char* variables,
                                                                  const char* parameters,
                                                                  TarnProgressCallback progress, uint32_t*,
                                                                  char* buffer) {
  std::string p = parameters;
  size_t blank = p.find(' ');
  std::string kind = p.substr(0, blank), rest = blank == std::string::npos ? "" : p.substr(blank + 1);
  if (buffer) {
    if (kind == "second") RaiseException(0x0EEDFADE, 0, 0, nullptr);
    if (kind == "nonul") {
      memcpy(buffer, g_text.data(), g_text.size());
      buffer[g_text.size()] = 'X';  // the last byte of the buffer: no terminating NUL
      return 0;
    }
    memcpy(buffer, g_text.c_str(), g_text.size() + 1);
    return 0;
  }
  if (kind == "fail") return -1;
  if (kind == "crash") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (kind == "illegal") asm volatile("ud2");
  if (kind == "empty") {
    g_text.clear();
    return 0;
  }
  if (kind == "sleep") Sleep(3000);
  if (kind == "slow") {
    bool stopped = false;
    for (int i = 0; i < 1200 && !stopped; ++i) {
      stopped = progress(1 + i % 100, "slow plug-in working") == 0;
      Sleep(50);
    }
    rest = stopped ? "PLUGIN_END,CANCELLED" : "PLUGIN_END,DONE";
  }
  // Later items win over earlier ones of the same name when the engine takes the text back.
  g_text = std::string(variables) + (rest.empty() ? "" : "," + rest);
  return static_cast<int32_t>(g_text.size());
}
