// Registry and INI commands (Win32 layer) and the registry helpers they share.
#pragma once
#ifdef _WIN32
#include <windows.h>
#endif
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

inline constexpr const char* kReadRegistryCommand = "Read Registry";
inline constexpr const char* kCheckRegistryCommand = "Check Registry";
inline constexpr const char* kDeleteRegistryCommand = "Delete Registry";
inline constexpr const char* kGetIniFileSettingsCommand = "Get INI File Settings";

// Result markers of "Check Registry" ("Read Registry" turns each into the empty text).
inline constexpr const char* kRegNoKey = "NO$KEY";
inline constexpr const char* kRegNoValue = "NO$VALUE";
inline constexpr const char* kRegUnknownType = "UNKNOWN$TYPE";
inline constexpr const char* kRegBinaryValue = "BINARY$VALUE";
inline constexpr const char* kRegReadError = "READ$ERROR";

bool IsRegistryMarker(std::string_view text);

#ifdef _WIN32
// Root key of a root code 0 to 4 (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG); nullptr for any other code.
HKEY RegistryRootKey(int code);
// A value as "Check Registry" reports it: strings as stored (environment
// references unexpanded), a DWORD as signed decimal, otherwise a marker.
// `view` is added to the access rights (KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0).
std::string QueryRegistryValue(HKEY root, const std::string& key, const std::string& value, uint32_t view);
// Deletes `subkey` of `parent` with all its subkeys, in the given view. True
// when the key itself was deleted.
bool DeleteRegistryTree(HKEY parent, const std::string& subkey, uint32_t view, int depth = 0);
#endif

}  // namespace tarn
