/*
 * Portable decision logic for the service, share, access-control and scheduled-task commands. For
 * access control, GrantPlan picks per-account steps from AccessEntries, and ApplyGrant applies
 * them to an entry list. For the older family, NetGrants and NetGrantWrites turn those steps into
 * whole user-access lists and the Add, SetInfo or Delete calls that write them, carrying the
 * record from one write to the next. Scheduling turns a US time and day words into a trigger plan.
 * No function keeps state.
 */
#include "commands/ServiceCommands.h"

#include <algorithm>
#include <cctype>

namespace tarn {

namespace {

std::string Upper(std::string s) {
  // The cast through unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}
std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}
// Only spaces and tabs are trimmed; an all-blank string gives the empty string.
std::string TrimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

// ---- Check Service ----------------------------------------------------------------------------------

std::string ServiceStateWord(std::optional<uint32_t> state) {
  static const char* const kWords[] = {"STOPPED",          "STARTING",      "STOPPING", "RUNNING",
                                       "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  // State 4 gives kWords[3], "RUNNING"; 0 or 8 gives "NOTINSTALLED".
  if (!state || *state < 1 || *state > 7) return "NOTINSTALLED";
  return kWords[*state - 1];
}

// ---- shares -----------------------------------------------------------------------------------------

std::pair<std::string, std::string> SplitAtBar(const std::string& text) {
  size_t bar = text.find('|');
  if (bar == std::string::npos) return {text, std::string()};
  // Only the first bar splits: "a|b|c" gives "a" and "b|c".
  return {text.substr(0, bar), text.substr(bar + 1)};
}

std::string ShareFolderPath(const std::string& path) {
  std::string p = Upper(path);
  // "c:" becomes "C:\".
  if (p.size() == 2 && p[1] == ':') return p + "\\";
  // The size check keeps a drive root's backslash: "C:\" stays as it is, while "c:\data\" becomes
  // "C:\DATA".
  if (p.size() > 3 && p.back() == '\\') p.pop_back();
  return p;
}

bool IsDiskSharePath(const std::string& path) { return path.find_first_of("\\:") != std::string::npos; }

// ---- access control ---------------------------------------------------------------------------------

TSecurityObjectKind SelectObjectKind(bool file, bool share, bool registryKey, bool service, bool printer) {
  // Each later flag overwrites the earlier one, so file and printer together select Printer.
  TSecurityObjectKind kind = TSecurityObjectKind::None;
  if (file) kind = TSecurityObjectKind::File;
  if (share) kind = TSecurityObjectKind::Share;
  if (registryKey) kind = TSecurityObjectKind::RegistryKey;
  if (service) kind = TSecurityObjectKind::Service;
  if (printer) kind = TSecurityObjectKind::Printer;
  return kind;
}

std::string RegistrySecurityName(const std::string& key) {
  size_t slash = key.find('\\');
  // Only the root is upper-cased. With no backslash, substr takes the whole key and `rest` is
  // empty.
  std::string root = Upper(key.substr(0, slash));
  std::string rest = slash == std::string::npos ? std::string() : key.substr(slash);
  // "hkey_local_machine\Software" gets root "LOCAL_MACHINE", which the table turns into
  // "MACHINE\Software".
  if (root.rfind("HKEY_", 0) == 0) root = root.substr(5);
  struct TRoot {
    const char* name;
    const char* security;
  };
  static const TRoot kRoots[] = {
      {"HKLM", "MACHINE"},        {"LOCAL_MACHINE", "MACHINE"},  {"MACHINE", "MACHINE"},
      {"HKU", "USERS"},           {"USERS", "USERS"},            {"HKCU", "CURRENT_USER"},
      {"USER", "CURRENT_USER"},   {"CURRENT_USER", "CURRENT_USER"}, {"HKCC", "CONFIG"},
      {"CURRENT_CONFIG", "CONFIG"}, {"CONFIG", "CONFIG"},        {"HKCR", "CLASSES_ROOT"},
      {"CLASSES", "CLASSES_ROOT"}, {"CLASSES_ROOT", "CLASSES_ROOT"},
  };
  // Matching is exact on the upper-cased root; an unknown root is returned upper-cased with `rest`
  // unchanged.
  for (const TRoot& r : kRoots)
    if (root == r.name) return r.security + rest;
  return root + rest;
}

std::vector<TAccessEntry> AccessEntries(TSecurityObjectKind kind, bool full, bool nt) {
  if (kind == TSecurityObjectKind::None) return {};
  const uint8_t inherit = kObjectInherit | kContainerInherit;
  // For the other family the entry uses the read or full mask, and printers get it without
  // inheritance flags.
  if (!nt) return {{full ? 0xB7u : 0x81u, kind == TSecurityObjectKind::Printer ? uint8_t(0) : inherit}};
  if (kind == TSecurityObjectKind::Printer) {
    if (!full) return {{0x20008, 0}};
    // On NT, full access on a printer takes two entries; the second is object-inherit and
    // inherit-only.
    return {{0xF000C, 0}, {0xF0010, uint8_t(kObjectInherit | kInheritOnly)}};
  }
  return {{full ? 0x1F01FFu : 0x1200A9u, inherit}};
}

std::vector<TGrantStep> GrantPlan(TSecurityObjectKind kind, bool nt, bool everyone, bool currentUser,
                                  bool authenticatedUsers, bool named, bool read, bool full) {
  std::vector<TGrantStep> plan;
  if (kind == TSecurityObjectKind::None) return plan;
  // The array fixes the order of the steps no matter which flags are set.
  const std::pair<TAccount, bool> accounts[] = {{TAccount::Everyone, everyone},
                                                {TAccount::CurrentUser, currentUser},
                                                {TAccount::AuthenticatedUsers, authenticatedUsers},
                                                {TAccount::Named, named}};
  for (const auto& [account, selected] : accounts) {
    if (!selected) continue;
    // With both read and full set, an account gets a read step and then a full step. Each step
    // replaces the account's entries, so the full entries are what remain.
    if (read) plan.push_back({account, AccessEntries(kind, false, nt)});
    if (full) plan.push_back({account, AccessEntries(kind, true, nt)});
  }
  return plan;
}

std::vector<TResetStep> ResetPlan(bool emptyList, bool removeList) {
  // An empty list is written at once: a detour through "no list" would leave the
  // object open to everybody between two writes.
  if (emptyList) return {TResetStep::WriteEmptyList};
  if (removeList) return {TResetStep::RemoveList};
  return {};
}

std::vector<TAclEntry> ApplyGrant(const std::vector<TAclEntry>& list, const std::string& account,
                                  const std::vector<TAccessEntry>& entries) {
  std::vector<TAclEntry> out;
  // Account names compare exactly here. Other accounts keep their order, and the new entries go at
  // the end.
  for (const TAclEntry& e : list)
    if (e.account != account) out.push_back(e);
  for (const TAccessEntry& e : entries) out.push_back({account, e});
  return out;
}

// ---- the other family ---------------------------------------------------------------------------------

bool FitsShareName50(const std::string& name) { return !name.empty() && name.size() <= kShareName50Max; }

bool HasNetAccessList(TSecurityObjectKind kind) {
  return kind == TSecurityObjectKind::File || kind == TSecurityObjectKind::Share || kind == TSecurityObjectKind::Printer;
}

std::string NetAccessAccountName(TAccount account, const std::string& currentUser, const std::string& named) {
  switch (account) {
    case TAccount::Everyone:
    // Both accounts map to "*", so their grants update the same list entry.
    case TAccount::AuthenticatedUsers: return "*";
    case TAccount::CurrentUser: return currentUser;
    case TAccount::Named: return named;
  }
  // An unlisted enumerator value gets an empty name, which NetGrants skips.
  return std::string();
}

std::vector<TNetGrant> NetGrants(const std::vector<TGrantStep>& plan, const std::string& currentUser,
                                 const std::string& named) {
  std::vector<TNetGrant> grants;
  for (const TGrantStep& step : plan) {
    std::string name = NetAccessAccountName(step.account, currentUser, named);
    if (name.empty() || step.entries.empty()) continue;  // an account without a name has no entry to get
    // Only the first entry's mask is kept, narrowed to 16 bits. A non-NT full step gives rights
    // 0xB7.
    grants.push_back({name, static_cast<uint16_t>(step.entries.front().mask)});
  }
  return grants;
}

// `record` is taken by value and replaced after each grant. With no record and two grants, the
// writes are Add with one name, then SetInfo with both.
std::vector<TNetAccessWrite> NetGrantWrites(std::optional<TUserAccessList> record, const std::vector<TNetGrant>& grants) {
  std::vector<TNetAccessWrite> writes;
  for (const TNetGrant& g : grants) {
    TUserAccessList list;
    if (record)
      for (const TUserAccess& e : *record)
        if (Upper(e.name) != Upper(g.name)) list.push_back(e);
    list.push_back({g.name, g.rights});
    writes.push_back({record ? TNetAccessCall::SetInfo : TNetAccessCall::Add, list});
    record = std::move(list);
  }
  return writes;
}

std::vector<TNetAccessWrite> NetResetWrites(const std::optional<TUserAccessList>& record,
                                            const std::vector<TResetStep>& steps) {
  std::vector<TNetAccessWrite> writes;
  // `present` follows the record through the steps. For RemoveList, it decides whether a Delete is
  // written at all.
  bool present = record.has_value();
  for (TResetStep step : steps) {
    if (step == TResetStep::WriteEmptyList) {
      // With no record, WriteEmptyList adds an empty record; RemoveList with no record writes
      // nothing.
      writes.push_back({present ? TNetAccessCall::SetInfo : TNetAccessCall::Add, {}});
      present = true;
    } else if (present) {
      writes.push_back({TNetAccessCall::Delete, {}});
      present = false;
    }
  }
  return writes;
}

// ---- scheduled tasks --------------------------------------------------------------------------------

std::optional<std::pair<int, int>> ParseUsTime(const std::string& text) {
  // The text is lower-cased first, so "PM" and "pm" match the same suffix.
  std::string t = Lower(TrimBlanks(text));
  int add = -1;  // -1: 24-hour clock; 0: AM; 12: PM
  for (const auto& [suffix, offset] : {std::pair<const char*, int>{"am", 0}, {"pm", 12}}) {
    std::string s = suffix;
    // The strict size check requires something before the suffix; "am" alone is kept and then
    // fails the digit parse.
    if (t.size() > s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0) {
      add = offset;
      t = TrimBlanks(t.substr(0, t.size() - s.size()));
      break;
    }
  }
  if (t.empty()) return std::nullopt;
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  // At most three parts, each with one to three digits, separated by single colons; "1:2:3:4"
  // fails at the fourth part.
  while (true) {
    if (count == 3) return std::nullopt;
    size_t start = i;
    int value = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - start < 3) value = value * 10 + (t[i++] - '0');
    if (i == start) return std::nullopt;
    parts[count++] = value;
    if (i == t.size()) break;
    if (t[i] != ':') return std::nullopt;
    ++i;
  }
  int hour = parts[0], minute = parts[1], second = parts[2];
  // Seconds are range-checked here but dropped from the result.
  if (minute > 59 || second > 59) return std::nullopt;
  if (add >= 0) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // "12am" gives 12 % 12 + 0 = 0, "12pm" gives 12, and "3pm" gives 15.
    hour = hour % 12 + add;
  } else if (hour > 23) {
    return std::nullopt;
  }
  return std::make_pair(hour, minute);
}

uint16_t DayWordBit(const std::string& dayWords) {
  static const std::pair<const char*, uint16_t> kDays[] = {
      {"monday", kMonday}, {"tuesday", kTuesday},   {"wednesday", kWednesday}, {"thursday", kThursday},
      {"friday", kFriday}, {"saturday", kSaturday}, {"sunday", kSunday}};
  std::string words = Lower(dayWords);
  // The first match in table order wins, not the first in the text: "sunday and monday" gives
  // kMonday. Words are found as substrings.
  for (const auto& [word, bit] : kDays)
    if (words.find(word) != std::string::npos) return bit;
  return 0;
}

TTriggerPlan PlanTrigger(const std::string& systemStart, const std::string& logon, const std::string& schedule,
                         const std::string& dayWords, const std::string& startTime, int nowHour, int nowMinute) {
  TTriggerPlan plan;
  if (schedule == "TRUE") {
    plan.kind = TTriggerKind::Weekly;
    auto time = ParseUsTime(startTime);
    // A start time that does not parse falls back to the current hour and minute.
    plan.hour = time ? time->first : nowHour;
    plan.minute = time ? time->second : nowMinute;
    plan.days = DayWordBit(dayWords);
    if (plan.days == 0) {
      // "every day" makes the trigger Daily with days left at 0, and it stays valid.
      if (Lower(dayWords).find("every day") != std::string::npos)
        plan.kind = TTriggerKind::Daily;
      else
        plan.valid = false;  // a weekly trigger on no day would never run
    }
  }
  // Logon and system start override any schedule, system start last so it wins. Both force `valid`
  // back to true. With no flag set, the plan stays Once at 0:00.
  if (logon == "TRUE") plan.kind = TTriggerKind::AtLogon;
  if (systemStart == "TRUE") plan.kind = TTriggerKind::AtSystemStart;
  if (plan.kind == TTriggerKind::AtLogon || plan.kind == TTriggerKind::AtSystemStart) plan.valid = true;
  return plan;
}

uint32_t TaskFlags(const std::string& interactive, const std::string& internetOnly) {
  // Run-only-if-logged-on is always set; the other two flags are added only for exact "TRUE".
  uint32_t flags = kTaskFlagRunOnlyIfLoggedOn;
  if (interactive == "TRUE") flags |= kTaskFlagInteractive;
  if (internetOnly == "TRUE") flags |= kTaskFlagRunIfConnectedToInternet;
  return flags;
}

std::string UncComputerName(const std::string& name) {
  // A name already starting with "\\" is unchanged; "pc1" becomes "\\pc1".
  if (name.empty() || name.rfind("\\\\", 0) == 0) return name;
  return "\\\\" + name;
}

}  // namespace tarn
