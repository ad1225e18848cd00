// A test service and the probes the service, task and access-list tests read back:
//   tarnsvc serve NAME                      runs as the service NAME (stop, pause, continue)
//   tarnsvc install|delete NAME             creates (demand start, this program) or deletes it
//   tarnsvc start|pause|continue|stop NAME  controls it and waits until the state is reached
//   tarnsvc state NAME                      prints the current state number (0: none)
//   tarnsvc task NAME                       prints a scheduled task's program and triggers
//   tarnsvc acl SUBKEY                      prints the access list of HKCU\SUBKEY
//   tarnsvc hold SECONDS                    keeps the prefix's Wine server alive that long
// Exit code 0 on success.
#include <windows.h>
#include <initguid.h>
#include <mstask.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

SERVICE_STATUS_HANDLE g_handle = nullptr;
SERVICE_STATUS g_status;
HANDLE g_stop = nullptr;
char g_name[256];

// Fills in the fields the service manager reads and always advertises stop, pause and continue, so
// a pause is accepted even while the service is already paused. The checkpoint and wait hint are
// never set, so they stay zero from the global's zero initialisation.
void Report(DWORD state) {
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwCurrentState = state;
  g_status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
  g_status.dwWin32ExitCode = NO_ERROR;
  SetServiceStatus(g_handle, &g_status);
}

// Each control is answered at once. Pause and continue only change the reported state; no work is
// actually held. Stop reports pending and wakes ServiceMain, which then reports stopped. Any other
// control re-reports the last state kept in g_status.
DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP: Report(SERVICE_STOP_PENDING); SetEvent(g_stop); break;
    case SERVICE_CONTROL_PAUSE: Report(SERVICE_PAUSED); break;
    case SERVICE_CONTROL_CONTINUE: Report(SERVICE_RUNNING); break;
    default: Report(g_status.dwCurrentState); break;
  }
  return NO_ERROR;
}

// Runs on a thread of the dispatcher that main starts, so g_name must already hold the name. If
// registration fails, it returns without reporting any state.
void WINAPI ServiceMain(DWORD, char**) {
  g_handle = RegisterServiceCtrlHandlerExA(g_name, Handler, nullptr);
  if (!g_handle) return;
  // Manual-reset and set only by the stop control, so pause and continue never wake the wait
  // below.
  g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_RUNNING);
  WaitForSingleObject(g_stop, INFINITE);
  Report(SERVICE_STOPPED);
}

// Gives 0 when the query fails. That is the "none" value that the state verb prints, since real
// states start at SERVICE_STOPPED (1).
DWORD StateOf(SC_HANDLE service) {
  SERVICE_STATUS s;
  return QueryServiceStatus(service, &s) ? s.dwCurrentState : 0;
}

// Returns 2 when the service manager cannot be opened, 0 when the verb succeeded and 1 otherwise.
// Every verb except install needs the service to exist already.
int Control(const std::string& verb, const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return 2;
  int rc = 1;
  if (verb == "install") {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    // The path is quoted so that one with spaces stays a single program name. For example, C:\t
    // d\tarnsvc.exe with name S gives "C:\t d\tarnsvc.exe" serve S, which makes the service run
    // this same program with the serve verb.
    std::string command = std::string("\"") + exe + "\" serve " + name;
    SC_HANDLE s = CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, command.c_str(), nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    if (s) rc = 0, CloseServiceHandle(s);
  } else if (SC_HANDLE s = OpenServiceA(manager, name, SERVICE_ALL_ACCESS)) {
    // target stays 0 for delete and state, which skips the wait below. An unknown verb leaves sent
    // false and so returns 1.
    DWORD target = 0;
    SERVICE_STATUS st;
    bool sent = false;
    if (verb == "delete") {
      sent = DeleteService(s) != 0;
    } else if (verb == "state") {
      std::printf("%lu\n", static_cast<unsigned long>(StateOf(s)));
      sent = true;
    } else if (verb == "start") {
      sent = StartServiceA(s, 0, nullptr) != 0, target = SERVICE_RUNNING;
    } else if (verb == "pause") {
      sent = ControlService(s, SERVICE_CONTROL_PAUSE, &st) != 0, target = SERVICE_PAUSED;
    } else if (verb == "continue") {
      sent = ControlService(s, SERVICE_CONTROL_CONTINUE, &st) != 0, target = SERVICE_RUNNING;
    } else if (verb == "stop") {
      sent = ControlService(s, SERVICE_CONTROL_STOP, &st) != 0, target = SERVICE_STOPPED;
    }
    // Polls every 50 ms, at most 200 times (about 10 s). A stop first reports stop pending, so
    // this loop waits for the stopped state that ServiceMain reports after the event.
    for (int i = 0; sent && target && i < 200 && StateOf(s) != target; ++i) Sleep(50);
    // Success needs the request to have been accepted and, for the waited verbs, the target state
    // reached. For example, a start that stays pending past 10 s returns 1.
    rc = sent && (!target || StateOf(s) == target) ? 0 : 1;
    if (rc) std::printf("failed: error %lu state %lu\n", GetLastError(), static_cast<unsigned long>(StateOf(s)));
    CloseServiceHandle(s);
  } else {
    std::printf("no service: error %lu\n", GetLastError());
  }
  CloseServiceHandle(manager);
  return rc;
}

int PrintTask(const char* name) {
  CoInitialize(nullptr);
  ITaskScheduler* scheduler = nullptr;
  if (FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                              reinterpret_cast<void**>(&scheduler))))
    return 2;
  wchar_t wname[256];
  MultiByteToWideChar(CP_ACP, 0, name, -1, wname, 256);
  ITask* task = nullptr;
  HRESULT hr = scheduler->Activate(wname, IID_ITask, reinterpret_cast<IUnknown**>(&task));
  if (FAILED(hr) || !task) {
    std::printf("missing %08lx\n", static_cast<unsigned long>(hr));
    scheduler->Release();
    return 1;
  }
  LPWSTR app = nullptr;
  if (SUCCEEDED(task->GetApplicationName(&app)) && app) {
    std::printf("program=%ls\n", app);
    CoTaskMemFree(app);
  }
  DWORD flags = 0;
  task->GetFlags(&flags);
  std::printf("flags=%lx\n", static_cast<unsigned long>(flags));
  WORD count = 0;
  task->GetTriggerCount(&count);
  std::printf("triggers=%u\n", count);
  for (WORD i = 0; i < count; ++i) {
    ITaskTrigger* trigger = nullptr;
    if (FAILED(task->GetTrigger(i, &trigger)) || !trigger) continue;
    TASK_TRIGGER t;
    std::memset(&t, 0, sizeof t);
    // The size field must be set before GetTrigger fills the structure.
    t.cbTriggerSize = sizeof t;
    if (SUCCEEDED(trigger->GetTrigger(&t))) {
      // Only weekly triggers carry a days mask, and only weekly and daily triggers an interval.
      // Other trigger types print 0 for both; a trigger every 2 weeks prints interval=2.
      unsigned days = t.TriggerType == TASK_TIME_TRIGGER_WEEKLY ? t.Type.Weekly.rgfDaysOfTheWeek : 0;
      unsigned interval = t.TriggerType == TASK_TIME_TRIGGER_WEEKLY  ? t.Type.Weekly.WeeksInterval
                          : t.TriggerType == TASK_TIME_TRIGGER_DAILY ? t.Type.Daily.DaysInterval
                                                                     : 0;
      std::printf("trigger=%d days=%u interval=%u time=%02u:%02u begin=%04u-%02u-%02u\n", int(t.TriggerType), days,
                  interval, t.wStartHour, t.wStartMinute, t.wBeginYear, t.wBeginMonth, t.wBeginDay);
    }
    trigger->Release();
  }
  task->Release();
  scheduler->Release();
  return 0;
}

int PrintAcl(const char* subkey) {
  HKEY key;
  // Returns 2 when the key cannot be opened for reading its security, and 3 when the descriptor
  // cannot be read.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey, 0, READ_CONTROL, &key) != ERROR_SUCCESS) return 2;
  DWORD size = 0;
  // The first call, with no buffer, only learns the needed size. The buffer gets at least one byte
  // so that &buf[0] is valid.
  RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::string buf(size ? size : 1, '\0');
  LONG rc = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, &buf[0], &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return 3;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(&buf[0], &present, &dacl, &defaulted);
  // A key without a DACL still counts as success and prints dacl=none.
  if (!present || !dacl) {
    std::printf("dacl=none\n");
    return 0;
  }
  std::printf("dacl=%u\n", dacl->AceCount);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    // The ACE header and mask are read through the allowed-ACE layout, and the printed type field
    // tells the kinds apart.
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char* sid = nullptr;
    ConvertSidToStringSidA(&allowed->SidStart, &sid);
    std::printf("ace type=%u flags=%x mask=%lx sid=%s\n", allowed->Header.AceType, allowed->Header.AceFlags,
                static_cast<unsigned long>(allowed->Mask), sid ? sid : "?");
    if (sid) LocalFree(sid);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 64 when the verb or its argument is missing.
  if (argc < 3) return 64;
  std::string verb = argv[1];
  if (verb == "serve") {
    // Names longer than 255 characters are cut to fit the buffer that ServiceMain registers with.
    std::snprintf(g_name, sizeof g_name, "%s", argv[2]);
    SERVICE_TABLE_ENTRYA table[] = {{g_name, ServiceMain}, {nullptr, nullptr}};
    // The dispatcher call blocks until the service stops. It fails when the program was not
    // started by the service manager.
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
  }
  if (verb == "task") return PrintTask(argv[2]);
  if (verb == "acl") return PrintAcl(argv[2]);
  // Sleeps the given number of seconds and exits 0. A non-numeric argument gives 0 seconds.
  if (verb == "hold") return Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000), 0;
  return Control(verb, argv[2]);
}
