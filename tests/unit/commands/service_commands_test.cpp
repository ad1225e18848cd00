// Service, share, access-control and scheduled-task rules: each table states what
// a script line asks of Windows.
#include <gtest/gtest.h>

#include "commands/ServiceCommands.h"

using namespace tarn;

namespace {

// States 1 to 7 each have a fixed word. Any other value, or a missing state, reads NOTINSTALLED.
TEST(ServiceState, EveryWindowsStateHasItsWordAndAnythingElseIsNotInstalled) {
  const std::pair<std::optional<uint32_t>, const char*> cases[] = {
      {1, "STOPPED"}, {2, "STARTING"}, {3, "STOPPING"}, {4, "RUNNING"}, {5, "CONTINUE_PENDING"},
      {6, "PAUSE_PENDING"}, {7, "PAUSED"}, {0, "NOTINSTALLED"}, {8, "NOTINSTALLED"},
      {0xFFFFFFFFu, "NOTINSTALLED"}, {std::nullopt, "NOTINSTALLED"},
  };
  for (const auto& [state, word] : cases) EXPECT_EQ(ServiceStateWord(state), word) << (state ? *state : -1);
}

// ---- shares -----------------------------------------------------------------------------------------

TEST(SharePath, UpperCasedBareDriveGetsItsRootAndLongerPathsLoseTheTrailingBackslash) {
  // Paths are upper-cased. A bare drive gets its root backslash, and a root keeps it. Longer local
  // and UNC paths drop one trailing backslash, and a plain name only changes case.
  const std::pair<const char*, const char*> cases[] = {
      {"x:", "X:\\"},          {"C:\\", "C:\\"},       {"c:\\data\\", "C:\\DATA"},
      {"c:\\Data", "C:\\DATA"}, {"\\\\srv\\q\\", "\\\\SRV\\Q"}, {"LaserJet", "LASERJET"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ShareFolderPath(in), out) << in;
}

TEST(SharePath, DiskOrPrinterAndTheServerAfterTheFirstBar) {
  // A drive letter or a UNC prefix marks a disk share. Anything else, such as a printer name, does
  // not.
  EXPECT_TRUE(IsDiskSharePath("C:"));
  EXPECT_TRUE(IsDiskSharePath("\\\\srv\\x"));
  EXPECT_FALSE(IsDiskSharePath("LaserJet"));
  // Only the first bar splits, so the server part keeps any later bars. Without a bar the second
  // half is empty.
  EXPECT_EQ(SplitAtBar("c:\\data|\\\\srv|x"), std::make_pair(std::string("c:\\data"), std::string("\\\\srv|x")));
  EXPECT_EQ(SplitAtBar("c:\\data"), std::make_pair(std::string("c:\\data"), std::string()));
}

// ---- access control ---------------------------------------------------------------------------------

TEST(AccessControl, TheLastSelectedKindWins) {
  // The result is the last flag set in argument order. All five set gives Printer, and none set
  // gives None.
  EXPECT_EQ(SelectObjectKind(false, false, false, false, false), TSecurityObjectKind::None);
  EXPECT_EQ(SelectObjectKind(true, false, false, false, false), TSecurityObjectKind::File);
  EXPECT_EQ(SelectObjectKind(true, true, false, false, false), TSecurityObjectKind::Share);
  EXPECT_EQ(SelectObjectKind(true, false, true, true, false), TSecurityObjectKind::Service);
  EXPECT_EQ(SelectObjectKind(true, true, true, true, true), TSecurityObjectKind::Printer);
}

TEST(AccessControl, RegistryRootsAreWrittenAsTheSecurityFunctionsNameThem) {
  // Short, long and word forms of each root map to one name. An unknown root is upper-cased, and
  // the rest of the path keeps its case.
  const std::pair<const char*, const char*> cases[] = {
      {"HKCU\\Software\\A b", "CURRENT_USER\\Software\\A b"},
      {"HKEY_CURRENT_USER\\Software", "CURRENT_USER\\Software"},
      {"user\\x", "CURRENT_USER\\x"},
      {"HKLM\\SOFTWARE\\X", "MACHINE\\SOFTWARE\\X"},
      {"HKEY_LOCAL_MACHINE\\S", "MACHINE\\S"},
      {"hku\\.DEFAULT", "USERS\\.DEFAULT"},
      {"HKCC\\System", "CONFIG\\System"},
      {"HKEY_CURRENT_CONFIG\\System", "CONFIG\\System"},
      {"HKCR\\.txt", "CLASSES_ROOT\\.txt"},
      {"CLASSES\\.txt", "CLASSES_ROOT\\.txt"},
      {"Other\\Key", "OTHER\\Key"},
      {"HKCU", "CURRENT_USER"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RegistrySecurityName(in), out) << in;
}

TEST(AccessControl, MasksAndInheritancePerKindAndFamily) {
  using K = TSecurityObjectKind;
  // both is the object-plus-container inheritance pair expected for every kind except printers.
  const uint8_t both = kObjectInherit | kContainerInherit;
  struct Case {
    K kind;
    bool full, nt;
    std::vector<TAccessEntry> entries;
  };
  // Rows hold the kind, full control, the NT family and the expected entries. The masks differ per
  // family. Printer entries carry no inheritance except the second full entry, which is
  // object-inherit and inherit-only. None gets no entries.
  const Case cases[] = {
      {K::File, false, true, {{0x1200A9, both}}},
      {K::File, true, true, {{0x1F01FF, both}}},
      {K::Share, true, true, {{0x1F01FF, both}}},
      {K::RegistryKey, false, true, {{0x1200A9, both}}},
      {K::Service, true, true, {{0x1F01FF, both}}},
      {K::Printer, false, true, {{0x20008, 0}}},
      {K::Printer, true, true, {{0xF000C, 0}, {0xF0010, uint8_t(kObjectInherit | kInheritOnly)}}},
      {K::File, false, false, {{0x81, both}}},
      {K::RegistryKey, true, false, {{0xB7, both}}},
      {K::Printer, true, false, {{0xB7, 0}}},
      {K::None, true, true, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AccessEntries(c.kind, c.full, c.nt), c.entries) << int(c.kind) << c.full << c.nt;
}

TEST(AccessControl, GrantsFollowTheAccountOrderAndReadAndFullLeaveOnlyTheFullEntry) {
  // The plan has two entries per selected account, in the order Everyone, authenticated users,
  // named account.
  auto plan = GrantPlan(TSecurityObjectKind::File, true, true, false, true, true, true, true);
  ASSERT_EQ(plan.size(), 6u);
  const TAccount order[] = {TAccount::Everyone, TAccount::Everyone, TAccount::AuthenticatedUsers,
                            TAccount::AuthenticatedUsers, TAccount::Named, TAccount::Named};
  for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].account, order[i]) << i;
  // Applied in order to a list that already holds entries of the account and another.
  std::vector<TAclEntry> list = {{"S-1-1-0", {0x1, 0}}, {"S-1-5-32-544", {0x1F01FF, 3}}, {"S-1-1-0", {0x2, 0}}};
  // Applying read and then full for S-1-1-0 drops its old entries. One full entry is left, after
  // the other account's entry, as expected shows.
  for (size_t i = 0; i < 2; ++i) list = ApplyGrant(list, "S-1-1-0", plan[i].entries);
  const std::vector<TAclEntry> expected = {{"S-1-5-32-544", {0x1F01FF, 3}},
                                           {"S-1-1-0", {0x1F01FF, kObjectInherit | kContainerInherit}}};
  EXPECT_EQ(list, expected);
  // Kind None gives no grants, and so does turning off the last two flags.
  EXPECT_TRUE(GrantPlan(TSecurityObjectKind::None, true, true, true, true, true, true, true).empty());
  EXPECT_TRUE(GrantPlan(TSecurityObjectKind::File, true, true, true, true, true, false, false).empty());
}

TEST(AccessControl, ResetToAnEmptyListNeverPassesThroughNoList) {
  using S = TResetStep;
  // An empty list, alone or together with removal, gives the single WriteEmptyList step. Removal
  // alone gives RemoveList, and neither gives no steps.
  EXPECT_EQ(ResetPlan(true, false), std::vector<S>{S::WriteEmptyList});
  EXPECT_EQ(ResetPlan(true, true), std::vector<S>{S::WriteEmptyList});  // the empty list takes precedence
  EXPECT_EQ(ResetPlan(false, true), std::vector<S>{S::RemoveList});
  EXPECT_TRUE(ResetPlan(false, false).empty());
  for (S s : ResetPlan(true, true)) EXPECT_NE(s, S::RemoveList);
}

// ---- the other family's share-level access lists ----------------------------------------------------

TEST(OtherFamily, ShareNamesUpToTwelveCharactersAndFullPersistentFlags) {
  // Names must be 1 to 12 characters: 12 fits, while 13 and empty do not.
  const std::pair<const char*, bool> cases[] = {
      {"DATA", true}, {"TWELVE_CHARS", true}, {"THIRTEEN_CHAR", false}, {"", false}};
  for (const auto& [name, fits] : cases) EXPECT_EQ(FitsShareName50(name), fits) << name;
  EXPECT_EQ(kShare50Flags, 0x0102);
}

TEST(OtherFamily, AccountNamesAndWhichObjectsHaveLists) {
  using A = TAccount;
  // Everyone and authenticated users both become "*". The current user and the named account use
  // the names passed in.
  const std::pair<A, const char*> cases[] = {
      {A::Everyone, "*"}, {A::AuthenticatedUsers, "*"}, {A::CurrentUser, "ANNA"}, {A::Named, "Bob"}};
  for (const auto& [account, name] : cases) EXPECT_EQ(NetAccessAccountName(account, "ANNA", "Bob"), name);
  using K = TSecurityObjectKind;
  // Only file, share and printer objects have these lists.
  for (K k : {K::File, K::Share, K::Printer}) EXPECT_TRUE(HasNetAccessList(k)) << int(k);
  for (K k : {K::None, K::RegistryKey, K::Service}) EXPECT_FALSE(HasNetAccessList(k)) << int(k);
}

TEST(OtherFamily, GrantsRewriteTheWholeListAndAddItWhenTheResourceHasNone) {
  using C = TNetAccessCall;
  // Everyone and the current user, read then full: four writes; every user is "*".
  auto grants = NetGrants(GrantPlan(TSecurityObjectKind::File, false, true, true, false, false, true, true), "anna", "");
  // This plan covers Everyone and the current user, read and then full, giving four grants. No
  // named account is given.
  ASSERT_EQ(grants.size(), 4u);
  const std::pair<const char*, uint16_t> named[] = {{"*", 0x81}, {"*", 0xB7}, {"anna", 0x81}, {"anna", 0xB7}};
  for (size_t i = 0; i < grants.size(); ++i)
    EXPECT_TRUE(grants[i].name == named[i].first && grants[i].rights == named[i].second) << i;

  struct Case {
    const char* what;
    std::optional<TUserAccessList> record;
    std::vector<TNetAccessWrite> writes;
  };
  // Each grant writes the whole list. With no record, the first write adds it and later ones set
  // info. The account's earlier entries are removed (matched ignoring case) and its new entry is
  // appended, while other users keep their place. An empty record is set, not added.
  const Case cases[] = {
      {"no record: added by the first write, replaced by the next ones",
       std::nullopt,
       {{C::Add, {{"*", 0x81}}},
        {C::SetInfo, {{"*", 0xB7}}},
        {C::SetInfo, {{"*", 0xB7}, {"anna", 0x81}}},
        {C::SetInfo, {{"*", 0xB7}, {"anna", 0xB7}}}}},
      {"other users stay; the account's old entries go whatever their letter case",
       TUserAccessList{{"ANNA", 0x01}, {"bob", 0x81}, {"*", 0x80}},
       {{C::SetInfo, {{"ANNA", 0x01}, {"bob", 0x81}, {"*", 0x81}}},
        {C::SetInfo, {{"ANNA", 0x01}, {"bob", 0x81}, {"*", 0xB7}}},
        {C::SetInfo, {{"bob", 0x81}, {"*", 0xB7}, {"anna", 0x81}}},
        {C::SetInfo, {{"bob", 0x81}, {"*", 0xB7}, {"anna", 0xB7}}}}},
      {"an empty record is replaced, not added", TUserAccessList{},
       {{C::SetInfo, {{"*", 0x81}}},
        {C::SetInfo, {{"*", 0xB7}}},
        {C::SetInfo, {{"*", 0xB7}, {"anna", 0x81}}},
        {C::SetInfo, {{"*", 0xB7}, {"anna", 0xB7}}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(NetGrantWrites(c.record, grants), c.writes) << c.what;
  // A current user without a name (no one logged on) gets nothing.
  EXPECT_TRUE(NetGrants(GrantPlan(TSecurityObjectKind::File, false, false, true, false, false, true, false), "", "")
                  .empty());
}

TEST(OtherFamily, ResetsNeverLeaveTheResourceWithoutARecordOnTheWayToAnEmptyOne) {
  using C = TNetAccessCall;
  const TUserAccessList some = {{"*", 0xB7}};
  struct Case {
    bool emptyList, removeList;
    std::optional<TUserAccessList> record;
    std::vector<TNetAccessWrite> writes;
  };
  // The empty list is written with SetInfo when a record exists and with Add when there is none.
  // Removal deletes only an existing record, and no plan writes nothing.
  const Case cases[] = {
      {true, false, some, {{C::SetInfo, {}}}},
      {true, false, std::nullopt, {{C::Add, {}}}},
      {true, true, some, {{C::SetInfo, {}}}},
      {false, true, some, {{C::Delete, {}}}},
      {false, true, std::nullopt, {}},
      {false, false, some, {}},
  };
  for (const Case& c : cases) {
    auto writes = NetResetWrites(c.record, ResetPlan(c.emptyList, c.removeList));
    EXPECT_EQ(writes, c.writes) << c.emptyList << c.removeList << c.record.has_value();
    // A plan that asks for an empty list must not contain a Delete.
    if (c.emptyList) {
      for (const TNetAccessWrite& w : writes) EXPECT_NE(w.call, C::Delete);
    }
  }
}

// ---- scheduled tasks --------------------------------------------------------------------------------

TEST(ScheduleTask, UsTimes) {
  // A time is hours and minutes, with optional seconds that are ignored and an optional AM or PM
  // in any case. 12 AM gives 0 and 12 PM gives 12, and a bare hour means minute 0. Hour 24, minute
  // 60, 13 with PM, words, empty text, four fields and an empty field are refused.
  const std::pair<const char*, std::optional<std::pair<int, int>>> cases[] = {
      {"09:30", std::make_pair(9, 30)},  {"9:30", std::make_pair(9, 30)},    {" 23:59:59 ", std::make_pair(23, 59)},
      {"9:30 PM", std::make_pair(21, 30)}, {"12:05 am", std::make_pair(0, 5)}, {"12:00PM", std::make_pair(12, 0)},
      {"7", std::make_pair(7, 0)},        {"24:00", std::nullopt},           {"9:60", std::nullopt},
      {"13:00 PM", std::nullopt},         {"noon", std::nullopt},            {"", std::nullopt},
      {"9:30:00:00", std::nullopt},       {"9::30", std::nullopt},
  };
  for (const auto& [text, time] : cases) EXPECT_EQ(ParseUsTime(text), time) << text;
}

TEST(ScheduleTask, TriggersFromTheFlagsDayWordsAndTime) {
  using T = TTriggerKind;
  struct Case {
    const char *start, *logon, *schedule, *days, *time;
    T kind;
    int hour, minute;
    uint16_t bits;
    bool valid;
  };
  // Only the exact text TRUE sets a flag, and system start beats logon. A schedule with "every
  // day" is daily; otherwise it is weekly with day bits, and here the expected bits hold Friday
  // only. An unparsable time falls back to 14:42, and missing or unknown days make a weekly plan
  // invalid.
  const Case cases[] = {
      {"", "", "TRUE", "Weekly on Monday", "09:30", T::Weekly, 9, 30, kMonday, true},
      {"", "", "TRUE", "SUNDAY and friday", "8:05 PM", T::Weekly, 20, 5, kFriday, true},  // Friday before Sunday
      {"", "", "TRUE", "every day", "06:00", T::Daily, 6, 0, 0, true},
      {"", "", "TRUE", "Every Day", "not a time", T::Daily, 14, 42, 0, true},  // now
      {"", "", "TRUE", "", "09:30", T::Weekly, 9, 30, 0, false},               // no day: refused
      {"", "", "TRUE", "weekends", "09:30", T::Weekly, 9, 30, 0, false},
      {"", "", "true", "monday", "09:30", T::Once, 0, 0, 0, true},             // exactly TRUE only
      {"", "TRUE", "", "", "", T::AtLogon, 0, 0, 0, true},
      {"TRUE", "TRUE", "", "", "", T::AtSystemStart, 0, 0, 0, true},
      {"", "TRUE", "TRUE", "", "09:30", T::AtLogon, 9, 30, 0, true},           // an event needs no day
      {"", "", "", "", "", T::Once, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    // 14 and 42 are the hour and minute used when the time text does not parse.
    TTriggerPlan p = PlanTrigger(c.start, c.logon, c.schedule, c.days, c.time, 14, 42);
    SCOPED_TRACE(std::string(c.schedule) + "/" + c.days + "/" + c.time);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.hour, c.hour);
    EXPECT_EQ(p.minute, c.minute);
    EXPECT_EQ(p.days, c.bits);
    EXPECT_EQ(p.valid, c.valid);
  }
}

TEST(ScheduleTask, FlagsAndComputerName) {
  EXPECT_EQ(TaskFlags("", ""), kTaskFlagRunOnlyIfLoggedOn);
  // Only the exact TRUE sets each extra flag. The run-only-if-logged-on flag is present in every
  // row.
  EXPECT_EQ(TaskFlags("TRUE", "TRUE"), kTaskFlagRunOnlyIfLoggedOn | kTaskFlagInteractive | kTaskFlagRunIfConnectedToInternet);
  EXPECT_EQ(TaskFlags("True", "x"), kTaskFlagRunOnlyIfLoggedOn);
  // A leading double backslash is added unless one is already there. An empty name stays empty.
  EXPECT_EQ(UncComputerName("HOST"), "\\\\HOST");
  EXPECT_EQ(UncComputerName("\\\\HOST"), "\\\\HOST");
  EXPECT_EQ(UncComputerName(""), "");
}

}  // namespace
