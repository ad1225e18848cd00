// Service, share, access-control and scheduled-task commands: the rules that need
// no operating system. The Win32 layer (win32/ServiceCommandsWin.cpp) makes the
// calls; what a state means, which entries an account gets, how a share path is
// written and which trigger a schedule asks for are decided here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// Command names.
inline constexpr const char* kCheckServiceCommand = "Check Service";
inline constexpr const char* kCreateShareCommand = "Create Share";
inline constexpr const char* kDeleteShareCommand = "Delete Share";
inline constexpr const char* kSetAccessControlCommand = "Set Access Control";
inline constexpr const char* kScheduleTaskCommand = "Schedule Task";
inline constexpr const char* kDeleteScheduledTaskCommand = "Delete Scheduled Task";

// Win32 layer: attaches the handlers (called by RegisterDataCommandsWin).
class TCommandTable;
void RegisterServiceCommandsWin(TCommandTable& t);

// ---- Check Service --------------------------------------------------------------------------------

// The word for a service's current state (SERVICE_STOPPED 1 ... SERVICE_PAUSED 7);
// "NOTINSTALLED" for no state (nullopt) and any other value.
std::string ServiceStateWord(std::optional<uint32_t> state);

// ---- shares ---------------------------------------------------------------------------------------

// "path|server" split at the first "|"; no "|": the whole text and an empty server.
std::pair<std::string, std::string> SplitAtBar(const std::string& text);
// The path as a share gets it: upper-cased, a bare drive ("x:") with a backslash,
// a trailing backslash of a longer path removed.
std::string ShareFolderPath(const std::string& path);
// A disk share: the path holds "\" or ":"; otherwise it names a printer.
bool IsDiskSharePath(const std::string& path);

// ---- access control -------------------------------------------------------------------------------

enum class TSecurityObjectKind { None, File, Share, RegistryKey, Service, Printer };

// The object kind the flags select: file, share, registry key, service, printer in
// this order, a later one replacing an earlier one; None when no flag is set.
TSecurityObjectKind SelectObjectKind(bool file, bool share, bool registryKey, bool service, bool printer);

// A registry key name as the security functions take it: "HKEY_" dropped, the root
// written MACHINE, USERS, CURRENT_USER, CONFIG or CLASSES_ROOT (any other root
// upper-cased and kept), the rest unchanged.
std::string RegistrySecurityName(const std::string& key);

// Inheritance flags of an access entry (the values of the Windows ACE flags).
inline constexpr uint8_t kObjectInherit = 0x1;
inline constexpr uint8_t kContainerInherit = 0x2;
inline constexpr uint8_t kInheritOnly = 0x8;

struct TAccessEntry {
  uint32_t mask = 0;
  uint8_t flags = 0;
  bool operator==(const TAccessEntry&) const = default;
};
// The allowed entries an account gets for read or full access on an object of
// that kind; `nt` false: the other family's masks (0x81 read, 0xB7 full).
std::vector<TAccessEntry> AccessEntries(TSecurityObjectKind kind, bool full, bool nt);

enum class TAccount { Everyone, CurrentUser, AuthenticatedUsers, Named };

// One write of the access list: the account's old entries go, these come in.
struct TGrantStep {
  TAccount account;
  std::vector<TAccessEntry> entries;
};
// Grants in order: for each selected account (Everyone, current user, Authenticated
// Users, named) a read step when `read`, then a full step when `full`.
std::vector<TGrantStep> GrantPlan(TSecurityObjectKind kind, bool nt, bool everyone, bool currentUser,
                                  bool authenticatedUsers, bool named, bool read, bool full);

// One write of a reset: an empty access list (nobody has access) or no access list
// at all (everybody has every access).
enum class TResetStep { WriteEmptyList, RemoveList };
// The writes of a reset: `emptyList` ends with an empty list and never passes
// through "no list"; otherwise `removeList` ends without a list; neither: nothing.
std::vector<TResetStep> ResetPlan(bool emptyList, bool removeList);

// An access list as entries with their account; what grant and reset do to it.
struct TAclEntry {
  std::string account;  // an account's identity (a SID text, a name)
  TAccessEntry entry;
  bool operator==(const TAclEntry&) const = default;
};
// The list after one grant: every entry of `account` removed, `entries` added.
std::vector<TAclEntry> ApplyGrant(const std::vector<TAclEntry>& list, const std::string& account,
                                  const std::vector<TAccessEntry>& entries);

// ---- the other family (Windows 95/98/Me) -------------------------------------------------------------

// Its server library takes share names of at most 12 characters (a 13-byte field).
inline constexpr size_t kShareName50Max = 12;
// Share flags of a level-50 share: full access (no read-only or password-dependent
// access) and kept across restarts.
inline constexpr uint16_t kShare50Full = 0x0002;
inline constexpr uint16_t kShare50Persist = 0x0100;
inline constexpr uint16_t kShare50Flags = kShare50Full | kShare50Persist;
// Whether a share name fits the level-50 record; a longer name is refused rather
// than cut, which would share the folder under a name nobody asked for.
bool FitsShareName50(const std::string& name);

// Access lists there are per shared resource: a list of user (or group) names with
// their rights (ACCESS_READ 0x01 ... ACCESS_FINDFIRST 0x80). Files, folders, shares
// and printers have them; registry keys and services have none on that family.
bool HasNetAccessList(TSecurityObjectKind kind);

struct TUserAccess {
  std::string name;
  uint16_t rights = 0;
  bool operator==(const TUserAccess&) const = default;
};
using TUserAccessList = std::vector<TUserAccess>;

// The name an account has in those lists: "*" (every user) for Everyone and
// Authenticated Users, the logged-on user's name, or the named account.
std::string NetAccessAccountName(TAccount account, const std::string& currentUser, const std::string& named);

// One write of a resource's access record.
enum class TNetAccessCall { Add, SetInfo, Delete };
struct TNetAccessWrite {
  TNetAccessCall call;
  TUserAccessList list;  // Add, SetInfo: the whole new list
  bool operator==(const TNetAccessWrite&) const = default;
};

// One grant of a line: the account's entries go (names compare ignoring case), one
// entry with these rights comes in.
struct TNetGrant {
  std::string name;
  uint16_t rights = 0;
};
// The grant steps of GrantPlan with the family's account names.
std::vector<TNetGrant> NetGrants(const std::vector<TGrantStep>& plan, const std::string& currentUser,
                                 const std::string& named);

// The writes that carry out the grants in order, starting from the record as read
// (nullopt: the resource has none yet, so the first write adds it).
std::vector<TNetAccessWrite> NetGrantWrites(std::optional<TUserAccessList> record, const std::vector<TNetGrant>& grants);
// The writes of a reset (ResetPlan's steps): an empty list is written over the
// record or added as a new one, in one write; removing deletes the record (nothing
// to do when there is none).
std::vector<TNetAccessWrite> NetResetWrites(const std::optional<TUserAccessList>& record,
                                            const std::vector<TResetStep>& steps);

// The scheduler program of that family and the window by which it is known to run.
inline constexpr const char* kSchedulerProgram = "mstask.exe";
inline constexpr const char* kSchedulerWindowClass = "SAGEWINDOWCLASS";
inline constexpr const char* kSchedulerWindowTitle = "SYSTEM AGENT COM WINDOW";

// ---- scheduled tasks ------------------------------------------------------------------------------

enum class TTriggerKind { Once, Daily, Weekly, AtSystemStart, AtLogon };

// Task Scheduler day bits.
inline constexpr uint16_t kSunday = 1, kMonday = 2, kTuesday = 4, kWednesday = 8, kThursday = 16, kFriday = 32,
                          kSaturday = 64;

struct TTriggerPlan {
  TTriggerKind kind = TTriggerKind::Once;
  int hour = 0, minute = 0;
  uint16_t days = 0;    // weekly: the day bit
  bool valid = true;    // false: a weekly schedule without a day; no trigger is written
};

// A time in US English form: "h:mm", "h:mm:ss", "h", each optionally followed by
// "AM"/"PM" (any case, blanks allowed); nullopt when it is not a valid time.
std::optional<std::pair<int, int>> ParseUsTime(const std::string& text);

// The day bit of the first day word found in the text (ignoring case, Monday first,
// Sunday last); 0 when none.
uint16_t DayWordBit(const std::string& dayWords);

// The trigger a "Schedule Task" line asks for. The flag parameters are compared
// exactly with "TRUE"; `nowHour`/`nowMinute` stand in for a start time that is not a time.
TTriggerPlan PlanTrigger(const std::string& systemStart, const std::string& logon, const std::string& schedule,
                         const std::string& dayWords, const std::string& startTime, int nowHour, int nowMinute);

// Task flags (the Windows TASK_FLAG_* values).
inline constexpr uint32_t kTaskFlagInteractive = 0x1;
inline constexpr uint32_t kTaskFlagRunOnlyIfLoggedOn = 0x2000;
inline constexpr uint32_t kTaskFlagRunIfConnectedToInternet = 0x400;
uint32_t TaskFlags(const std::string& interactive, const std::string& internetOnly);

// "\\" in front of a computer name that lacks it (an empty name stays empty).
std::string UncComputerName(const std::string& name);

}  // namespace tarn
