// The web server commands of the Win32 layer: each handler reads its parameters,
// picks the back end (IIS 7 interface library or metabase) and stores the result;
// the conversions live in commands/IisRules.h.
#include <windows.h>

#include <string>

#include "commands/IisRules.h"
#include "commands/win32/IisBackends.h"
#include "commands/win32/RunPrograms.h"
#include "common/Strings.h"
#include "platform/Wow64.h"
#include "script/CommandTable.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// The web-server host of this run: the value of IISHOST, taken by every command.
std::string g_host = "localhost";

// IISHOST is read again by every command and remembered in g_host. IisAnonymousUserName later uses
// that last value, or "localhost" if no command has run yet.
std::string TakeHost(TCommandContext& c) {
  g_host = c.Vars().GetValue("IISHOST");
  return g_host;
}

// IIS 7 mode for this operation, with the library written; a library that cannot
// be written ends the command with an error.
bool Seven(TCommandContext& c) {
  if (!iis::SevenMode()) return false;
  // Fail ends the command. The caller only reaches the IIS 7 calls after the library has been
  // written.
  if (!iis::PrepareSevenLibrary())
    c.Fail("The IIS 7 interface library could not be written to \"" + iis::SevenLibraryPath() + "\"");
  return true;
}

void GetSiteList(TCommandContext& c) {
  std::string host = TakeHost(c);
  // The host is read even in IIS 7 mode, where the library call does not use it.
  std::string list = Seven(c) ? iis::SevenSiteList() : iis::MetabaseSiteList(host);
  c.StoreResult(1, list);
}

void GetSiteIndex(TCommandContext& c) {
  std::string host = TakeHost(c);
  std::string name = c.Vars().ExpandPath(c.Localized(1, 1));
  int32_t index = Seven(c) ? iis::SevenSiteIndex(name) : iis::MetabaseSiteIndex(host, name);
  c.StoreResult(2, IisIndexText(index));
}

// The text is trimmed before parsing, so " 12 " gives 12. The error message quotes the untrimmed
// text.
int32_t PathInt(TCommandContext& c, int n) {
  std::string text = c.Path(n);
  auto v = ParseInt32(Trim(text));
  if (!v) c.Fail("Parameter " + std::to_string(n) + " of \"" + c.Command() + "\" is not an integer: \"" + text + "\"");
  return *v;
}

void GetProperty(TCommandContext& c) {
  std::string host = TakeHost(c);
  TRedirectionOff redirection;
  // The site flag comes from Text, not Path. Parameter 2 is not read by this handler.
  bool site = IsTrue(c.Text(1));
  int32_t index = PathInt(c, 3);
  std::string folder = c.Path(4), name = c.Path(5);
  std::string value;
  if (Seven(c))
    value = iis::SevenGetProperty(index, folder, name);
  else
    value = iis::MetabaseGetProperty(host, site, index, folder, name).value_or(kIisPropertyError);
  c.StoreResult(6, value);
}

void SetProperty(TCommandContext& c) {
  std::string host = TakeHost(c);
  TRedirectionOff redirection;
  bool site = IsTrue(c.Text(1));
  int32_t index = PathInt(c, 3);
  std::string folder = c.Path(4), name = c.Path(5), value = c.Path(6);
  if (Seven(c))
    iis::SevenSetProperty(index, folder, name, value);
  else
    iis::MetabaseSetProperty(host, site, index, folder, name, value);
}

bool PathFlag(TCommandContext& c, int n) { return IsTrue(c.Path(n)); }

void CreateSite(TCommandContext& c) {
  std::string host = TakeHost(c);
  iis::TSiteSpec s;
  s.name = c.Vars().ExpandPath(c.Localized(1, 1));
  s.indexText = c.Path(2);
  s.address = c.Path(3);
  s.hostHeader = c.Path(4);
  s.port = c.Path(5);
  s.securePort = c.Path(6);
  s.timeout = PathInt(c, 7);
  s.keepAlive = PathFlag(c, 8);
  s.logging = PathFlag(c, 9);
  s.asp = PathFlag(c, 10);
  s.executables = PathFlag(c, 11);
  s.unlimited = PathFlag(c, 12);
  s.flag13 = PathFlag(c, 13);
  s.maxConnections = PathInt(c, 14);
  s.serverSize = PathInt(c, 15);
  // In IIS 7 mode the library gets the raw index text in the spec. Only the metabase path turns it
  // into a number.
  if (Seven(c)) {
    iis::SevenCreateSite(s);
    return;
  }
  // No free index (the service cannot be reached): nothing is created.
  std::optional<int32_t> index = CreateSiteIndex(s.indexText, [&host] { return iis::MetabaseNextFreeIndex(host); });
  if (index) iis::MetabaseCreateSite(host, *index, s);
}

void CreateVirtualFolder(TCommandContext& c) {
  std::string host = TakeHost(c);
  TRedirectionOff redirection;
  iis::TFolderSpec f;
  f.folder = c.Vars().ExpandPath(c.Localized(1, 1));
  f.path = c.Path(2);
  f.source = PathFlag(c, 3);
  f.read = PathFlag(c, 4);
  f.write = PathFlag(c, 5);
  f.browsing = PathFlag(c, 6);
  f.logging = PathFlag(c, 7);
  f.indexing = PathFlag(c, 8);
  // The raw texts are kept so that a failed parse can quote them in the error.
  std::string protectionText = c.Path(9), executeText = c.Path(10);
  TIisAppProtection protection = ParseAppProtection(protectionText);
  if (!protection.level) c.Fail("Parameter 9 of \"" + c.Command() + "\" is not an integer: \"" + protectionText + "\"");
  TIisExecuteSpec execute = ParseExecuteSpec(executeText);
  if (!execute.level) c.Fail("Parameter 10 of \"" + c.Command() + "\" is not an integer: \"" + executeText + "\"");
  f.protection = *protection.level;
  f.pool = protection.pool;
  f.executeLevel = *execute.level;
  f.defaultDocOn = PathFlag(c, 11);
  f.defaultDocs = c.Vars().ExpandPath(c.Localized(12, 2));
  f.footer = c.Vars().ExpandPath(c.Localized(13, 3));
  f.anonymous = PathFlag(c, 14);
  f.ntlm = PathFlag(c, 15);
  f.basic = PathFlag(c, 16);
  f.mimeText = c.Path(17);
  // The comma text and its parsed map are both kept. The IIS 7 library reads mimeText, and the
  // metabase side can use the pairs.
  f.mime = ParseMimeMap(f.mimeText);
  // The raw site text is kept for the ASP.NET registration arguments and trimmed there. The number
  // is parsed separately.
  std::string siteText = c.Path(18);
  f.site = PathInt(c, 18);
  // In IIS 7 mode done is always true. In metabase mode it reflects whether the folder was
  // configured.
  bool done;
  if (Seven(c)) {
    iis::SevenCreateFolder(f);
    done = true;
  } else {
    done = iis::MetabaseCreateFolder(host, f);
  }
  // An execute spec that names no framework version gives an empty folder, which skips the ASP.NET
  // registration.
  std::string framework = AspNetFrameworkFolder(execute.version);
  if (!done || framework.empty()) return;
  // The buffer is zero-filled, so a failed call leaves an empty Windows folder rather than
  // leftover bytes.
  char windows[MAX_PATH] = {0};
  GetWindowsDirectoryA(windows, sizeof windows);
  std::string folder = AspNetToolFolder(windows, framework);
  // aspnet_regiis runs on the script thread in its own folder, and its exit code is ignored.
  RunShellProgram(folder + "\\aspnet_regiis.exe", AspNetRegistrationArguments(Trim(siteText), f.folder), folder,
                  false, true);
}

void DeleteSite(TCommandContext& c) {
  std::string host = TakeHost(c);
  int32_t index = PathInt(c, 1);
  if (Seven(c))
    iis::SevenDeleteSite(index);
  else
    iis::MetabaseDeleteSite(host, index);
}

void DeleteVirtualFolder(TCommandContext& c) {
  std::string host = TakeHost(c);
  TRedirectionOff redirection;
  int32_t index = PathInt(c, 1);
  std::string folder = c.Path(2);
  if (Seven(c))
    iis::SevenDeleteFolder(index, folder);
  else
    iis::MetabaseDeleteFolder(host, index, folder);
}

void ControlSite(TCommandContext& c) {
  std::string host = TakeHost(c);
  int32_t index = PathInt(c, 1);
  // The action is read with Raw rather than Path, then trimmed and parsed like the other integers.
  std::string actionText = c.Raw(2);
  auto action = ParseInt32(Trim(actionText));
  if (!action) c.Fail("Parameter 2 of \"" + c.Command() + "\" is not an integer: \"" + actionText + "\"");
  if (Seven(c))
    iis::SevenControlSite(index, *action);
  else
    iis::MetabaseControlSite(host, index, *action);
}

void AnonymousUser(TCommandContext& c) {
  std::string name = c.Raw(1);
  // An empty variable name ends the command before IISHOST is read, so g_host keeps its earlier
  // value.
  if (name.empty()) return;
  std::string host = TakeHost(c);
  std::string user = Seven(c) ? iis::SevenAnonymousUser() : iis::MetabaseAnonymousUser(host);
  c.StoreResultNamed(name, user);
}

}  // namespace

// In IIS 7 mode, a library that cannot be written gives an empty name instead of an error. The
// metabase path uses whatever host the last web server command took.
std::string IisAnonymousUserName() {
  if (iis::SevenMode()) return iis::PrepareSevenLibrary() ? iis::SevenAnonymousUser() : std::string();
  return iis::MetabaseAnonymousUser(g_host);
}

// Each handler is attached to its command constant. All of them pick the back end at call time
// through Seven or SevenMode.
void RegisterIisCommandsWin(TCommandTable& t) {
  t.Attach(kGetIisSiteListCommand, GetSiteList);
  t.Attach(kGetIisSiteIndexCommand, GetSiteIndex);
  t.Attach(kGetIisPropertyCommand, GetProperty);
  t.Attach(kSetIisPropertyCommand, SetProperty);
  t.Attach(kCreateIisSiteCommand, CreateSite);
  t.Attach(kCreateVirtualFolderCommand, CreateVirtualFolder);
  t.Attach(kDeleteIisSiteCommand, DeleteSite);
  t.Attach(kDeleteVirtualFolderCommand, DeleteVirtualFolder);
  t.Attach(kControlIisSiteCommand, ControlSite);
  t.Attach(kIisAnonymousUserCommand, AnonymousUser);
}

}  // namespace tarn
