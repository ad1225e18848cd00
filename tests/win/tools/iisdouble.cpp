// A stand-in for the IIS 7 interface library: the same twelve stdcall functions,
// each appending one line "Function|argument|..." to the file named by
// TARN_IISDOUBLE_LOG and answering with fixed results the web server tests expect:
//   site list "Default Web Site$NEWLINE$Shop"; site index 4 for "Shop", else 0;
//   property "value of <name>", except the name "Missing" (not read); anonymous
//   user "IUSR_DOUBLE"; free index 9; site state 2; every other function 1.
// Loading writes "load|<this file's path>".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HMODULE g_self;

// Reads the variable and opens the file again for every line, appending and closing at once. A
// line already written stays in the file even if the caller dies later, and without the variable
// nothing is logged.
void Log(const std::string& line) {
  char path[MAX_PATH] = {0};
  if (!GetEnvironmentVariableA("TARN_IISDOUBLE_LOG", path, sizeof path)) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "%s\r\n", line.c_str());
    std::fclose(f);
  }
}

// A null argument shows as "(null)" in the log, apart from an empty string.
std::string S(const char* s) { return s ? s : "(null)"; }
std::string N(int v) { return std::to_string(v); }
// Any nonzero byte is logged as "1", so a test sees whether a flag was set but not its exact
// value.
std::string B(unsigned char v) { return v ? "1" : "0"; }

// A null buffer or a size of zero or less writes nothing. Otherwise snprintf keeps at most size -
// 1 characters and a terminator, so size 5 with "IUSR_DOUBLE" leaves "IUSR".
void Fill(char* buf, int size, const std::string& text) {
  if (!buf || size <= 0) return;
  std::snprintf(buf, static_cast<size_t>(size), "%s", text.c_str());
}

}  // namespace

extern "C" {

// The load line carries this module's own path, so a test can tell which copy of the library the
// engine loaded.
BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = h;
    char me[MAX_PATH] = {0};
    GetModuleFileNameA(h, me, sizeof me);
    Log(std::string("load|") + me);
  }
  return TRUE;
}

__declspec(dllexport) int WINAPI GetIISSiteList(char* buf, int size) {
  // The log records the buffer size the caller offers, and the list goes into that buffer
  // truncated by Fill.
  Log("GetIISSiteList|" + N(size));
  Fill(buf, size, "Default Web Site$NEWLINE$Shop");
  return 1;
}

__declspec(dllexport) int WINAPI GetIISSiteIndex(const char* name, int* index) {
  Log("GetIISSiteIndex|" + S(name));
  // The index is written only through a non-null pointer. Only an exact, case-sensitive "Shop"
  // gets 4, and a null name gets 0.
  if (index) *index = (name && std::strcmp(name, "Shop") == 0) ? 4 : 0;
  return 1;
}

__declspec(dllexport) unsigned char WINAPI GetIISProperty(int site, const char* folder, const char* name, char* buf,
                                                          int size) {
  Log("GetIISProperty|" + N(site) + "|" + S(folder) + "|" + S(name) + "|" + N(size));
  // For "Missing" the buffer is still filled, with text the caller must not show, and the function
  // returns 0; every other name returns 1 with "value of <name>".
  bool missing = name && std::strcmp(name, "Missing") == 0;
  Fill(buf, size, missing ? "not to be shown" : "value of " + S(name));
  return missing ? 0 : 1;
}

__declspec(dllexport) int WINAPI SetIISProperty(int site, const char* folder, const char* name, const char* value) {
  Log("SetIISProperty|" + N(site) + "|" + S(folder) + "|" + S(name) + "|" + S(value));
  return 1;
}

__declspec(dllexport) int WINAPI CreateIISSite(const char* name, const char* index, const char* address,
                                               const char* hostHeader, const char* port, const char* securePort,
                                               int timeout, unsigned char keepAlive, unsigned char logging,
                                               unsigned char asp, unsigned char exe, unsigned char unlimited,
                                               unsigned char flag13, int maxConnections, int serverSize) {
  // The parameters are logged in call order, one field each and the byte flags as 0 or 1, so a
  // test can check each argument by its position.
  Log("CreateIISSite|" + S(name) + "|" + S(index) + "|" + S(address) + "|" + S(hostHeader) + "|" + S(port) + "|" +
      S(securePort) + "|" + N(timeout) + "|" + B(keepAlive) + "|" + B(logging) + "|" + B(asp) + "|" + B(exe) + "|" +
      B(unlimited) + "|" + B(flag13) + "|" + N(maxConnections) + "|" + N(serverSize));
  return 1;
}

__declspec(dllexport) int WINAPI CreateIISSiteFolder(const char* folder, int site, const char* path,
                                                     unsigned char source, unsigned char read, unsigned char write,
                                                     unsigned char browsing, unsigned char logging,
                                                     unsigned char indexing, int protection, int executeLevel,
                                                     unsigned char defaultDoc, const char* documents,
                                                     const char* footer, unsigned char anonymous, unsigned char ntlm,
                                                     unsigned char basic, const char* mime, const char* pool) {
  // The six flags from source to indexing share one field, such as "110000", and anonymous, ntlm
  // and basic share another, such as "101".
  Log("CreateIISSiteFolder|" + S(folder) + "|" + N(site) + "|" + S(path) + "|" + B(source) + B(read) + B(write) +
      B(browsing) + B(logging) + B(indexing) + "|" + N(protection) + "|" + N(executeLevel) + "|" + B(defaultDoc) +
      "|" + S(documents) + "|" + S(footer) + "|" + B(anonymous) + B(ntlm) + B(basic) + "|" + S(mime) + "|" + S(pool));
  return 1;
}

__declspec(dllexport) int WINAPI DeleteIISSiteFolder(int site, const char* folder) {
  Log("DeleteIISSiteFolder|" + N(site) + "|" + S(folder));
  return 1;
}

__declspec(dllexport) int WINAPI DeleteIISSite(int site) {
  Log("DeleteIISSite|" + N(site));
  return 1;
}

__declspec(dllexport) int WINAPI ControlIISSite(int site, int action) {
  Log("ControlIISSite|" + N(site) + "|" + N(action));
  return 1;
}

__declspec(dllexport) int WINAPI GetIISAnonUser(char* buf, int size) {
  Log("GetIISAnonUser|" + N(size));
  Fill(buf, size, "IUSR_DOUBLE");
  return 1;
}

__declspec(dllexport) int WINAPI GetIISUniqueAccountID(int* index) {
  Log("GetIISUniqueAccountID");
  // The fixed free index 9 is written only when the pointer is not null.
  if (index) *index = 9;
  return 1;
}

__declspec(dllexport) int WINAPI GetIISSiteState(int site, int* state) {
  Log("GetIISSiteState|" + N(site));
  // The fixed state 2 is written only when the pointer is not null.
  if (state) *state = 2;
  return 1;
}

}  // extern "C"
