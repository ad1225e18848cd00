// Service, share, access-control and scheduled-task commands of the Win32 layer:
// each handler makes the Windows calls and leaves every decision to the portable
// rules (commands/ServiceCommands.h).
#include <windows.h>
#include <aclapi.h>
#include <lmcons.h>
#include <lmshare.h>
#include <initguid.h>
#include <mstask.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands/ServiceCommands.h"
#include "commands/win32/ServerApi9x.h"
#include "common/win32/WideText.h"
#include "platform/Wow64.h"
#include "script/CommandTable.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// Windows 95, 98 and Me set the high bit of the GetVersion value, so a clear bit means the NT
// family; every handler below uses this to choose between the NT calls and the win9x calls.
bool NtFamily() { return (GetVersion() & 0x80000000u) == 0; }

// A failure the script can read afterwards (these commands have no result variable).
void ReportFailure(TCommandContext& c, const std::string& text) {
  // The text becomes "<command>: <text>", so a script that reads LASTERROR can tell which command
  // failed.
  c.Vars().SetVariable("LASTERROR", c.Command() + ": " + text, c.Command() + " Action");
}

// Formats the code as eight hex digits, for example what "Saving the task" with code 5 gives
// "Saving the task failed (0x00000005)"; a negative HRESULT is cast to unsigned so it prints as
// its bit pattern and not with a minus sign.
std::string ErrorText(const std::string& what, long code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(code));
  return what + " failed (" + buf + ")";
}

// ---- Check Service -------------------------------------------------------------------------------------

void CheckService(TCommandContext& c) {
  // An empty computer name passes null to OpenSCManagerA, which means the local computer.
  std::string name = c.Text(1), computer = c.Text(2);
  // The state stays empty when the manager, the service or the status query cannot be opened or
  // read, and ServiceStateWord turns that empty value into the word stored in parameter 3.
  std::optional<uint32_t> state;
  if (SC_HANDLE manager = OpenSCManagerA(computer.empty() ? nullptr : computer.c_str(), nullptr, SC_MANAGER_CONNECT)) {
    if (SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS)) {
      SERVICE_STATUS status;
      if (QueryServiceStatus(service, &status)) state = status.dwCurrentState;
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
  }
  c.StoreResult(3, ServiceStateWord(state));
}

// ---- shares -------------------------------------------------------------------------------------------

using TNetShareAdd = DWORD(WINAPI*)(LPWSTR, DWORD, LPBYTE, LPDWORD);
using TNetShareDel = DWORD(WINAPI*)(LPWSTR, LPWSTR, DWORD);

// Looks up a netapi32 export by name; it returns null when the library or the export is absent,
// and the callers then return without doing anything.
template <typename F>
F NetApi(const char* name) {
  HMODULE lib = LoadLibraryA("netapi32.dll");
  return lib ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
}

// An empty server gives null, which names the local computer; otherwise it returns a writable
// pointer into the string, because the share API takes non-const LPWSTR arguments.
wchar_t* ServerArg(std::wstring& server) { return server.empty() ? nullptr : &server[0]; }

void CreateShare(TCommandContext& c) {
  TRedirectionOff redirection;
  // Parameter 1 holds both the folder path and the server, and SplitAtBar separates them before
  // each part is expanded.
  auto [rawPath, rawServer] = SplitAtBar(c.Raw(1));
  std::string path = ShareFolderPath(c.Vars().ExpandPath(rawPath));
  std::string server9x = c.Vars().ExpandPath(rawServer), name9x = c.Localized(2, 1), remark9x = c.Localized(3, 2);
  if (!NtFamily()) {
    // The 9x branch passes the narrow strings straight to the server library, and whether the
    // share is disk or printer is decided by the same IsDiskSharePath test as on NT.
    win9x::AddShare(server9x, name9x, IsDiskSharePath(path), remark9x, path);  // failures are silent
    return;
  }
  // These wide strings must live until the add call returns, because the SHARE_INFO_2 fields point
  // into their buffers.
  std::wstring server = Wide(server9x), name = Wide(name9x), remark = Wide(remark9x), wpath = Wide(path);
  auto add = NetApi<TNetShareAdd>("NetShareAdd");
  if (!add) return;
  SHARE_INFO_2 info;
  std::memset(&info, 0, sizeof info);
  info.shi2_netname = &name[0];
  info.shi2_type = IsDiskSharePath(path) ? STYPE_DISKTREE : STYPE_PRINTQ;
  info.shi2_remark = &remark[0];
  // All permission bits are set, and a max_uses of -1 means no limit on connections.
  info.shi2_permissions = 0xFF;
  info.shi2_max_uses = static_cast<DWORD>(-1);
  info.shi2_path = &wpath[0];
  // On failure, NetShareAdd stores here the index of the field it rejected; nothing reads it.
  DWORD bad = 0;
  add(ServerArg(server), 2, reinterpret_cast<LPBYTE>(&info), &bad);  // failures are silent
}

void DeleteShare(TCommandContext& c) {
  TRedirectionOff redirection;
  // Here parameter 1 holds the share name and the server, and it is localized before it is split.
  auto [rawName, rawServer] = SplitAtBar(c.Localized(1, 1));
  std::string name9x = c.Vars().ExpandPath(rawName), server9x = c.Vars().ExpandPath(rawServer);
  if (!NtFamily()) {
    win9x::DeleteShare(server9x, name9x);
    return;
  }
  std::wstring name = Wide(name9x), server = Wide(server9x);
  if (auto del = NetApi<TNetShareDel>("NetShareDel")) del(ServerArg(server), &name[0], 0);
}

// ---- Set Access Control ----------------------------------------------------------------------------------

SE_OBJECT_TYPE SecurityType(TSecurityObjectKind kind) {
  // A None kind never reaches this switch, because SetAccessControl returns first; any other
  // unlisted kind maps to SE_UNKNOWN_OBJECT_TYPE.
  switch (kind) {
    case TSecurityObjectKind::File: return SE_FILE_OBJECT;
    case TSecurityObjectKind::Share: return SE_LMSHARE;
    case TSecurityObjectKind::RegistryKey: return SE_REGISTRY_KEY;
    case TSecurityObjectKind::Service: return SE_SERVICE;
    case TSecurityObjectKind::Printer: return SE_PRINTER;
    default: return SE_UNKNOWN_OBJECT_TYPE;
  }
}

using TSid = std::vector<BYTE>;

// Builds a SID with a single subauthority under the given identifier authority. Authority 1 with
// the world RID gives the Everyone SID, and authority 5 with the authenticated-user RID gives
// Authenticated Users. The bytes are copied into a vector so that FreeSid can release the system
// allocation at once; on failure the vector is empty.
TSid WellKnownSid(BYTE authority, DWORD rid) {
  SID_IDENTIFIER_AUTHORITY a = {{0, 0, 0, 0, 0, authority}};
  PSID sid = nullptr;
  TSid out;
  if (AllocateAndInitializeSid(&a, 1, rid, 0, 0, 0, 0, 0, 0, 0, &sid)) {
    out.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    FreeSid(sid);
  }
  return out;
}

TSid CurrentUserSid() {
  TSid out;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return out;
  DWORD size = 0;
  // The first call only reports the size that is needed; when it reports 0, no second call is made
  // and the result stays empty.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buf(size ? size : 1);
  if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
    if (sid && IsValidSid(sid)) out.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
  }
  CloseHandle(token);
  return out;
}

TSid NamedSid(const std::string& name) {
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use;
  // This call also only sizes the buffers; a zero SID size means the name could not be resolved,
  // and the empty result makes the caller skip the step.
  LookupAccountNameA(nullptr, name.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
  if (sidSize == 0) return {};
  TSid sid(sidSize);
  // One extra character is added to the domain buffer, in case the reported size does not include
  // the terminator.
  std::vector<char> domain(domainSize + 1);
  if (!LookupAccountNameA(nullptr, name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use)) return {};
  return sid;
}

// An empty SID returned here tells SetAccessControl to skip that grant step.
TSid AccountSid(TAccount account, const std::string& name) {
  switch (account) {
    case TAccount::Everyone: return WellKnownSid(1, SECURITY_WORLD_RID);
    case TAccount::CurrentUser: return CurrentUserSid();
    case TAccount::AuthenticatedUsers: return WellKnownSid(5, SECURITY_AUTHENTICATED_USER_RID);
    case TAccount::Named: return NamedSid(name);
  }
  return {};
}

// Replaces the account's entries in the object's access list by `entries`.
bool GrantAccess(const std::string& object, SE_OBJECT_TYPE type, TSid& sid, const std::vector<TAccessEntry>& entries) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The list is read again for every call, so a grant plan with several steps builds each write on
  // the list the previous step wrote.
  DWORD rc = GetNamedSecurityInfoA(const_cast<char*>(object.c_str()), type, DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, &dacl, nullptr, &sd);
  // A success without a descriptor happens (shares): nothing to build on.
  if (rc != ERROR_SUCCESS || !sd) {
    if (sd) LocalFree(sd);
    return false;
  }
  // Entries the object inherits come back by themselves when the list is written.
  std::vector<ACE_HEADER*> kept;
  // The size starts at the ACL header and grows by the exact size of each kept entry plus each new
  // entry.
  DWORD size = sizeof(ACL);
  if (dacl) {
    ACL_SIZE_INFORMATION info;
    if (GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) {
      for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || !ace) continue;
        auto* header = static_cast<ACE_HEADER*>(ace);
        // Inherited entries are left out of the new list. Explicit allow and deny entries for this
        // same account are also dropped, so the new entries replace them, while entries of other
        // types or for other accounts are copied unchanged.
        if (header->AceFlags & INHERITED_ACE) continue;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
          PSID aceSid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
          if (EqualSid(aceSid, sid.data())) continue;
        }
        kept.push_back(header);
        size += header->AceSize;
      }
    }
  }
  // Each allow entry takes the fixed part of ACCESS_ALLOWED_ACE minus the DWORD placeholder for
  // SidStart, plus the SID length. For Everyone that is 12 - 4 + 12 = 20 bytes, so two entries add
  // 40 bytes to the 8-byte ACL header.
  size += static_cast<DWORD>(entries.size() * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid.size()));
  std::vector<BYTE> buf(size);
  PACL acl = reinterpret_cast<PACL>(buf.data());
  bool ok = InitializeAcl(acl, size, ACL_REVISION);
  // The kept headers point into the old list inside `sd`, so they must be copied before `sd` is
  // freed two lines below. MAXDWORD appends each one, which keeps their original order, and the
  // new allow entries follow after them.
  for (ACE_HEADER* h : kept) ok = ok && AddAce(acl, ACL_REVISION, MAXDWORD, h, h->AceSize);
  for (const TAccessEntry& e : entries) ok = ok && AddAccessAllowedAceEx(acl, ACL_REVISION, e.flags, e.mask, sid.data());
  LocalFree(sd);
  if (!ok) return false;
  return SetNamedSecurityInfoA(const_cast<char*>(object.c_str()), type, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               acl, nullptr) == ERROR_SUCCESS;
}

// The protected flag stops the object from inheriting entries from its parent. The WriteEmptyList
// step writes a list with no entries; every other step passes a null list.
bool ResetAccess(const std::string& object, SE_OBJECT_TYPE type, TResetStep step) {
  ACL empty;
  if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return false;
  PACL acl = step == TResetStep::WriteEmptyList ? &empty : nullptr;
  return SetNamedSecurityInfoA(const_cast<char*>(object.c_str()), type,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                               nullptr) == ERROR_SUCCESS;
}

// The other family: the user list of the shared resource, read once and written
// as the portable rules plan it; the first refused write ends the line.
std::string LogonUserName() {
  // The 257-character buffer holds the longest user name plus its terminator; a failed call gives
  // an empty name.
  char name[257];
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? std::string(name) : std::string();
}

void SetShareLevelAccess(TCommandContext& c, const std::string& object, TSecurityObjectKind kind) {
  // This returns before the record is read, for the kinds the server library has no access list
  // for.
  if (!HasNetAccessList(kind)) return;  // that family has no access lists on registry keys and services
  auto flag = [&](int n) { return IsTrue(c.Path(n)); };
  std::optional<TUserAccessList> record;
  if (!win9x::ReadAccess(object, record)) return;
  std::vector<TNetAccessWrite> writes;
  if (flag(9)) {
    // Flag 9 chooses between granting and resetting, as it does on NT; the NT-only argument is
    // false here. The logon user's name is looked up only when flag 3 asks for the current user.
    auto plan = GrantPlan(kind, false, flag(2), flag(3), flag(4), flag(5), flag(7), flag(8));
    writes = NetGrantWrites(record, NetGrants(plan, flag(3) ? LogonUserName() : std::string(), c.Localized(6, 2)));
  } else {
    writes = NetResetWrites(record, ResetPlan(flag(10), flag(11)));
  }
  for (const TNetAccessWrite& w : writes)
    if (!win9x::WriteAccess(object, w)) return;  // failures are silent
}

void SetAccessControl(TCommandContext& c) {
  TRedirectionOff redirection;
  TRegistryViewOn view;
  auto flag = [&](int n) { return IsTrue(c.Path(n)); };
  // Flags 12 to 16 select the kind of object, and a registry key path is rewritten into the form
  // the security API expects before either family uses it.
  std::string object = c.Vars().ExpandPath(c.Localized(1, 1));
  TSecurityObjectKind kind = SelectObjectKind(flag(12), flag(13), flag(14), flag(15), flag(16));
  if (kind == TSecurityObjectKind::None) return;
  if (kind == TSecurityObjectKind::RegistryKey) object = RegistrySecurityName(object);
  if (!NtFamily()) return SetShareLevelAccess(c, object, kind);
  SE_OBJECT_TYPE type = SecurityType(kind);
  if (flag(9)) {
    std::string accountName = c.Localized(6, 2);
    for (const TGrantStep& step :
         GrantPlan(kind, true, flag(2), flag(3), flag(4), flag(5), flag(7), flag(8))) {
      // Each grant step resolves its own account, so a step whose account cannot be resolved is
      // skipped while the other steps still run.
      TSid sid = AccountSid(step.account, accountName);
      if (!sid.empty()) GrantAccess(object, type, sid, step.entries);  // failures are silent
    }
  } else {
    for (TResetStep step : ResetPlan(flag(10), flag(11))) ResetAccess(object, type, step);
  }
}

// ---- scheduled tasks ---------------------------------------------------------------------------------

// Whether the Task Scheduler runs, starting it when it is installed but stopped.
bool SchedulerAvailable() {
  if (!NtFamily()) return win9x::SchedulerProgramRunning();
  // On NT the scheduler is the "Schedule" service; the handle also asks for start rights, so a
  // stopped service can be started here.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  bool running = false;
  if (SC_HANDLE service = OpenServiceA(manager, "Schedule", SERVICE_QUERY_STATUS | SERVICE_START)) {
    SERVICE_STATUS status;
    if (QueryServiceStatus(service, &status)) {
      if (status.dwCurrentState == SERVICE_STOPPED) StartServiceA(service, 0, nullptr);
      // Polls every 100 ms, up to 100 times, which gives about ten seconds while the service
      // reports START_PENDING. If the start was refused, the state stays STOPPED and the result is
      // false.
      for (int i = 0; i < 100 && QueryServiceStatus(service, &status) &&
                      status.dwCurrentState == SERVICE_START_PENDING;
           ++i)
        Sleep(100);
      running = status.dwCurrentState == SERVICE_RUNNING;
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return running;
}

template <typename T>
void Release(T*& p) {
  // The pointer is set to null, so the second Release done by the destructor after Fail does
  // nothing.
  if (p) p->Release();
  p = nullptr;
}

// COM for the command's duration and the scheduler aimed at the computer.
struct TScheduler {
  // CoUninitialize runs only when this holds a success code, so it matches a CoInitialize that
  // actually took effect.
  HRESULT com = E_FAIL;
  ITaskScheduler* scheduler = nullptr;
  // Holds the HRESULT of the step that failed; `failed` holds its readable text for LASTERROR.
  HRESULT error = S_OK;
  std::string failed;

  explicit TScheduler(const std::string& computer) {
    com = CoInitialize(nullptr);
    HRESULT hr = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                  reinterpret_cast<void**>(&scheduler));
    if (FAILED(hr) || !scheduler) { Fail("Activating the task scheduler", hr); return; }
    std::wstring target = Wide(computer);
    hr = scheduler->SetTargetComputer(target.empty() ? nullptr : target.c_str());
    if (FAILED(hr)) { Fail("Setting the target computer", hr); return; }
    LPWSTR reported = nullptr;
    if (SUCCEEDED(scheduler->GetTargetComputer(&reported)) && reported) {
      std::string name = Narrow(reported);
      CoTaskMemFree(reported);
      // A reported target that does not start with two backslashes is rewritten by UncComputerName
      // and set again.
      if (name.rfind("\\\\", 0) != 0) {
        std::wstring unc = Wide(UncComputerName(name));
        hr = scheduler->SetTargetComputer(unc.c_str());
        if (FAILED(hr)) { Fail("Setting the target computer", hr); return; }
      }
    }
  }
  ~TScheduler() {
    Release(scheduler);
    if (SUCCEEDED(com)) CoUninitialize();
  }
  // Releasing the scheduler here makes Ready() false, and that is how ScheduleTask learns the
  // setup failed.
  void Fail(const char* what, HRESULT hr) {
    Release(scheduler);
    error = hr;
    failed = ErrorText(what, hr);
  }
  bool Ready() const { return scheduler != nullptr; }
};

// The record is zeroed, so every field that is not set stays 0, and cbTriggerSize must hold the
// structure size. The trigger starts today at the planned hour and minute. A daily trigger repeats
// every day, and a weekly trigger repeats every week on the days in `plan.days`.
void FillTrigger(TASK_TRIGGER& t, const TTriggerPlan& plan) {
  std::memset(&t, 0, sizeof t);
  t.cbTriggerSize = sizeof t;
  SYSTEMTIME today;
  GetLocalTime(&today);
  t.wBeginYear = today.wYear;
  t.wBeginMonth = today.wMonth;
  t.wBeginDay = today.wDay;
  t.wStartHour = static_cast<WORD>(plan.hour);
  t.wStartMinute = static_cast<WORD>(plan.minute);
  switch (plan.kind) {
    case TTriggerKind::Once: t.TriggerType = TASK_TIME_TRIGGER_ONCE; break;
    case TTriggerKind::Daily:
      t.TriggerType = TASK_TIME_TRIGGER_DAILY;
      t.Type.Daily.DaysInterval = 1;
      break;
    case TTriggerKind::Weekly:
      t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
      t.Type.Weekly.WeeksInterval = 1;
      t.Type.Weekly.rgfDaysOfTheWeek = plan.days;
      break;
    case TTriggerKind::AtLogon: t.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON; break;
    case TTriggerKind::AtSystemStart: t.TriggerType = TASK_EVENT_TRIGGER_AT_SYSTEMSTART; break;
  }
}

// The steps after the scheduler is ready; an empty text on success.
std::string WriteTask(ITaskScheduler* scheduler, TCommandContext& c, const std::string& name,
                      const TTriggerPlan& plan) {
  std::wstring wname = Wide(name);
  ITask* task = nullptr;
  // Opens an existing task of this name first; only when that fails is a new work item created
  // under the name.
  HRESULT hr = scheduler->Activate(wname.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task));
  if (FAILED(hr) || !task) {
    task = nullptr;
    hr = scheduler->NewWorkItem(wname.c_str(), CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(&task));
    if (FAILED(hr) || !task) return ErrorText("Creating the task", hr);
  }
  std::string failure;
  // Keeps only the first failure and reports whether everything so far has succeeded, so the &&
  // chain and the later if-blocks stop at the first failed call.
  auto step = [&](const char* what, HRESULT r) {
    if (failure.empty() && FAILED(r)) failure = ErrorText(what, r);
    return failure.empty();
  };
  // The parameters are: 10 the program, 11 the working folder, 12 the parameters, 13 the account,
  // 14 the password, and 8 and 9 the inputs of TaskFlags.
  std::wstring folder = Wide(c.Path(11)), parameters = Wide(c.Path(12)), program = Wide(c.Path(10));
  std::wstring account = Wide(c.Path(13)), password = Wide(c.Path(14));
  if (step("Setting the working folder", task->SetWorkingDirectory(folder.c_str())) &&
      step("Setting the parameters", task->SetParameters(parameters.c_str())) &&
      step("Setting the program", task->SetApplicationName(program.c_str())) &&
      step("Setting the flags", task->SetFlags(TaskFlags(c.Path(9), c.Path(8))))) {
    WORD count = 0;
    if (step("Counting the triggers", task->GetTriggerCount(&count)))
      for (int i = count - 1; i >= 0 && step("Deleting a trigger", task->DeleteTrigger(static_cast<WORD>(i))); --i) {
      }
  }
  if (failure.empty()) {
    WORD index = 0;
    ITaskTrigger* trigger = nullptr;
    if (step("Creating the trigger", task->CreateTrigger(&index, &trigger)) && trigger) {
      TASK_TRIGGER record;
      FillTrigger(record, plan);
      step("Setting the trigger", trigger->SetTrigger(&record));
      trigger->Release();
    }
  }
  if (failure.empty())
    step("Setting the account", task->SetAccountInformation(account.c_str(), password.empty() ? nullptr : password.c_str()));
  if (failure.empty()) {
    IPersistFile* file = nullptr;
    if (step("Opening the task file", task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) && file) {
      // A null file name saves to the file the task was activated or created from.
      step("Saving the task", file->Save(nullptr, TRUE));
      file->Release();
    }
  }
  task->Release();
  return failure;
}

void ScheduleTask(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string name = c.Vars().ExpandPath(c.Localized(1, 1));
  SYSTEMTIME now;
  GetLocalTime(&now);
  // PlanTrigger receives the current local hour and minute along with parameters 3 to 7.
  TTriggerPlan plan = PlanTrigger(c.Path(3), c.Path(4), c.Path(5), c.Path(6), c.Path(7), now.wHour, now.wMinute);
  if (!plan.valid) return ReportFailure(c, "no day of the week for the weekly schedule of \"" + name + "\"");
  // An unavailable scheduler ends the command without setting LASTERROR, unlike the other failures
  // in this function.
  if (!SchedulerAvailable()) return;
  TScheduler s(c.Path(2));
  if (!s.Ready()) return ReportFailure(c, s.failed);
  std::string failure = WriteTask(s.scheduler, c, name, plan);
  if (!failure.empty()) ReportFailure(c, failure);
}

void DeleteScheduledTask(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string name = c.Vars().ExpandPath(c.Localized(1, 1));
  if (!SchedulerAvailable()) return;
  TScheduler s(c.Path(2));
  // Parameter 2 names the computer; the result of Delete is ignored, and a scheduler that failed
  // to start is not reported either.
  if (s.Ready()) s.scheduler->Delete(Wide(name).c_str());  // a missing task is no failure
}

}  // namespace

// Binds the six handlers in this file to their command identifiers.
void RegisterServiceCommandsWin(TCommandTable& t) {
  t.Attach(kCheckServiceCommand, CheckService);
  t.Attach(kCreateShareCommand, CreateShare);
  t.Attach(kDeleteShareCommand, DeleteShare);
  t.Attach(kSetAccessControlCommand, SetAccessControl);
  t.Attach(kScheduleTaskCommand, ScheduleTask);
  t.Attach(kDeleteScheduledTaskCommand, DeleteScheduledTask);
}

}  // namespace tarn
