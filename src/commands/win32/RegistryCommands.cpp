// Registry and INI commands (Win32 layer): Read Registry, Check Registry,
// Delete Registry, Get INI File Settings. Registry keys are opened in the view
// of the 64-bit mode (TRegistryViewOn); INI files are read with file-system
// redirection off in 64-bit mode.
#include <windows.h>

#include <vector>

#include "common/win32/RegistryKey.h"
#include "commands/DataCommands.h"
#include "commands/win32/RegistryCommands.h"
#include "commands/RegistryPaths.h"
#include "platform/Wow64.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"

namespace tarn {

// Maps the script's root code to a predefined key. For example, 2 gives HKEY_LOCAL_MACHINE, while
// 5 or -1 give nullptr, which DeleteRegistry takes as "do nothing".
HKEY RegistryRootKey(int code) {
  switch (code) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    case 4: return HKEY_CURRENT_CONFIG;
    default: return nullptr;
  }
}

// Two queries. The first passes no buffer and only learns the type and size; the second reads the
// data, and only string and DWORD values get that far.
std::string QueryRegistryValue(HKEY root, const std::string& key, const std::string& value, uint32_t view) {
  TRegistryKey k = TRegistryKey::Open(root, key, KEY_READ, view);
  if (!k) return kRegNoKey;
  HKEY h = k.Handle();
  std::string result;
  DWORD type = 0, size = 0;
  LONG e = RegQueryValueExA(h, value.c_str(), nullptr, &type, nullptr, &size);
  if (e == ERROR_FILE_NOT_FOUND) {
    result = kRegNoValue;
  } else if (e != ERROR_SUCCESS && e != ERROR_MORE_DATA) {
    result = kRegReadError;
  } else if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD) {
    std::vector<char> buf;
    for (int attempt = 0; attempt < 4; ++attempt) {  // the value may grow between the two calls
      // Two spare zero bytes keep a string that was stored without its terminator NUL-ended; a
      // 10-byte value gets a 12-byte buffer. After ERROR_MORE_DATA, got holds the new size for the
      // next attempt, and after four attempts the last error stands.
      buf.assign(size + 2, '\0');
      DWORD got = size;
      e = RegQueryValueExA(h, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
      size = got;
      if (e != ERROR_MORE_DATA) break;
    }
    if (e != ERROR_SUCCESS) {
      result = kRegReadError;
    } else if (type == REG_DWORD) {
      // A DWORD value whose stored size is not 4 bytes is reported as a read error.
      if (size != sizeof(DWORD)) {
        result = kRegReadError;
      } else {
        DWORD d;
        memcpy(&d, buf.data(), sizeof d);
        // Read as signed: 0xFFFFFFFF gives "-1", and 0x80000000 gives "-2147483648".
        result = std::to_string(static_cast<int32_t>(d));
      }
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // An embedded NUL ends the text, so a stored "a\0b" gives "a".
      result.assign(buf.data(), strnlen(buf.data(), size));  // as stored, up to its terminator
    } else {
      // Reached when the second query saw a different type than the first, after the value was
      // replaced between the calls.
      result = type == REG_BINARY ? kRegBinaryValue : kRegUnknownType;
    }
  } else {
    result = type == REG_BINARY ? kRegBinaryValue : kRegUnknownType;
  }
  return result;
}

// An exact, case-sensitive comparison with each of the five markers.
bool IsRegistryMarker(std::string_view text) {
  return text == kRegNoKey || text == kRegNoValue || text == kRegUnknownType || text == kRegBinaryValue ||
         text == kRegReadError;
}

namespace {

using RegDeleteKeyExAFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

// Resolved once per run from advapi32. It is nullptr where RegDeleteKeyExA does not exist, and
// DeleteOneKey then falls back to RegDeleteKeyA.
RegDeleteKeyExAFn DeleteKeyEx() {
  static RegDeleteKeyExAFn fn = [] {
    HMODULE m = GetModuleHandleA("advapi32.dll");
    return m ? reinterpret_cast<RegDeleteKeyExAFn>(reinterpret_cast<void*>(GetProcAddress(m, "RegDeleteKeyExA")))
             : nullptr;
  }();
  return fn;
}

// Deletes `subkey` of `parent` in the given view (RegDeleteKeyA where the view
// cannot be named: older Windows, which has no views).
bool DeleteOneKey(HKEY parent, const std::string& subkey, uint32_t view) {
  // A view of 0 adds no view bits, so plain RegDeleteKeyA is used.
  if (view != 0)
    if (RegDeleteKeyExAFn fn = DeleteKeyEx()) return fn(parent, subkey.c_str(), view, 0) == ERROR_SUCCESS;
  return RegDeleteKeyA(parent, subkey.c_str()) == ERROR_SUCCESS;
}

}  // namespace

// Deletes depth first: children go before their parent, since RegDeleteKey removes only keys
// without subkeys. The first call has depth 0.
bool DeleteRegistryTree(HKEY parent, const std::string& subkey, uint32_t view, int depth) {
  if (depth > 512) return false;  // deeper than the registry allows: a loop of links
  TRegistryKey key = TRegistryKey::Open(parent, subkey, KEY_READ | DELETE, view);
  if (!key) return false;
  HKEY h = key.Handle();
  // Names are gathered before any deletion, because deleting while enumerating by index shifts
  // later keys down and skips them. Up to 16 rounds re-list the key to catch keys left over or
  // newly added.
  for (int round = 0; round < 16; ++round) {
    std::vector<std::string> children;
    char name[256];
    for (DWORD i = 0;; ++i) {
      // len is in and out: the capacity on entry, and the name length without its terminator on
      // return. A 256-byte buffer covers the 255-character key-name limit.
      DWORD len = sizeof name;
      LONG e = RegEnumKeyExA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr);
      if (e != ERROR_SUCCESS) break;
      children.emplace_back(name, len);
    }
    if (children.empty()) break;
    bool progress = false;
    // The call comes before "|| progress" so that every child is tried, even after an earlier
    // success.
    for (const auto& child : children) progress = DeleteRegistryTree(h, child, view, depth + 1) || progress;
    // A round that deletes nothing, for example because every child refuses, ends the rounds;
    // deleting the parent then fails, since subkeys remain.
    if (!progress) break;
  }
  key = TRegistryKey();  // closed before the key itself goes
  return DeleteOneKey(parent, subkey, view);
}

namespace {

// Checks raw parameter n as a key path, expanding variables through ExpandPath; the result carries
// an optional problem text and the path.
TKeyPathCheck CheckKeyParameter(const TCommandContext& c, int n) {
  return CheckRegistryKeyPath(c.Raw(n), [&c](std::string_view t) { return c.Vars().ExpandPath(t); });
}

// Parameters: 1 is the result variable name (unexpanded), 2 the root code, 3 the key path and 4
// the value name. The view stays on for the whole call.
void ReadOrCheckRegistry(TCommandContext& c, bool keepMarkers) {
  TRegistryViewOn view;
  std::string resultName = c.Raw(1);
  int root = c.Int(2);
  std::string value = c.Path(4);
  std::string result;
  TKeyPathCheck key = CheckKeyParameter(c, 3);
  // An empty path or one made only of backslashes, such as "\\\\", selects the root key itself.
  if (c.Path(3).find_first_not_of('\\') == std::string::npos) {
    key.problem.reset();  // values of the root key itself may be read
    key.path.clear();
  }
  // Markers stand in before any registry access: a bad path reads as a missing key, and a bad
  // value name as a missing value.
  if (key.problem)
    result = kRegNoKey;  // no key has such a name
  else if (CheckRegistryValueName(value))
    result = kRegNoValue;
  else
    result = QueryRegistryValue(RegistryRootKey(root), key.path, value, RegistryViewAccess());
  // Read Registry gives "" for every marker, so a missing value and an empty string look alike
  // there; Check Registry keeps the markers.
  if (!keepMarkers && IsRegistryMarker(result)) result.clear();
  c.StoreResultNamed(resultName, result);
}

// Parameters: 1 is the root code, 2 the key path, 3 the value name, and 4 a flag to delete the
// whole key instead of one value.
void DeleteRegistry(TCommandContext& c) {
  TRegistryViewOn view;
  int root = c.Int(1);
  TKeyPathCheck key = CheckKeyParameter(c, 2);
  std::string value = c.Path(3);
  bool deleteKey = c.Flag(4);
  if (key.problem) {
    std::string shown = c.Raw(2);
    // A 150-character path shows its first 100 characters plus "...", 103 characters in all; one
    // of exactly 120 characters is shown whole.
    if (shown.size() > 120) shown = shown.substr(0, 100) + "...";  // a message box, not a dump
    c.Fail("\"Delete Registry\" refused: the key path \"" + shown + "\" " + *key.problem);
  }
  // The value name is checked only when a value, not the key, is to be deleted.
  if (!deleteKey)
    if (auto problem = CheckRegistryValueName(value)) c.Fail("\"Delete Registry\" refused: " + *problem);
  HKEY rootKey = RegistryRootKey(root);
  // An unknown root code ends the command quietly.
  if (!rootKey) return;
  const uint32_t access = RegistryViewAccess();
  if (deleteKey) {
    // The result is ignored, so a key that is already gone or that refuses deletion gives no
    // message.
    DeleteRegistryTree(rootKey, key.path, access);
    return;
  }
  // KEY_SET_VALUE is the right that deleting a value requires.
  TRegistryKey::Open(rootKey, key.path, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, access).DeleteValue(value.c_str());
}

// Parameters: 1 is the result variable name, 2 the file path, 3 the section and 4 the key.
void GetIniFileSettings(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string resultName = c.Raw(1);
  std::string path = c.Path(2);
  std::string section = c.Path(3);
  std::string key = c.Path(4);
  std::string result;
  // When the section or key is empty, the file is never read and empty text is stored.
  if (!section.empty() && !key.empty()) {
    std::vector<char> buf(26000);
    // The return is the count of characters copied, without the terminator. A longer value is cut
    // to 25999 characters, and a missing key gives the default "" and 0.
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf.data(), static_cast<DWORD>(buf.size()),
                                       path.c_str());
    result.assign(buf.data(), n);
  }
  c.StoreResultNamed(resultName, result);
}

}  // namespace

// Read and Check share one reader and differ only in whether the markers are kept.
void RegisterRegistryCommands(TCommandTable& t) {
  DescribeSystemCommands(t);
  t.Attach(kReadRegistryCommand, [](TCommandContext& c) { ReadOrCheckRegistry(c, false); });
  t.Attach(kCheckRegistryCommand, [](TCommandContext& c) { ReadOrCheckRegistry(c, true); });
  t.Attach(kDeleteRegistryCommand, DeleteRegistry);
  t.Attach(kGetIniFileSettingsCommand, GetIniFileSettings);
  RegisterDataCommandsWin(t);
}

}  // namespace tarn
