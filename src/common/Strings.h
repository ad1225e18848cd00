// Small text helpers shared by every subsystem. All text is ANSI (std::string);
// case folding is ASCII-only unless a function says otherwise.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

char UpperChar(char c);
char LowerChar(char c);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);          // equal ignoring ASCII case
bool StartsWithText(std::string_view s, std::string_view prefix);  // ignoring ASCII case
bool EndsWithText(std::string_view s, std::string_view suffix);    // ignoring ASCII case
size_t FindText(std::string_view s, std::string_view what, size_t from = 0);  // ignoring case; npos if absent
std::string Trim(std::string_view s);  // removes characters <= ' ' at both ends

// Decimal (optionally signed) integers; whole text must be the number (no blanks).
// Out-of-range and malformed text give std::nullopt, never an exception.
std::optional<int32_t> ParseInt32(std::string_view s);
std::optional<int64_t> ParseInt64(std::string_view s);
std::string IntToStr(int64_t v);

// Splits text into lines ended by CR LF, LF or CR. A final line without an ending
// is kept; an ending at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Windows path helpers on ANSI text ('\\' and '/' both separate folders).
std::string IncludeTrailingBackslash(std::string_view path);
std::string ExcludeTrailingBackslash(std::string_view path);
std::string ExtractFileName(std::string_view path);   // text after the last separator or ':'
std::string ExtractFilePath(std::string_view path);   // text up to and including the last separator
std::string ExtractFileExt(std::string_view path);    // final extension with its dot, or empty
std::string StripFinalExtension(std::string_view fileName);  // "my.exe-setup.exe" -> "my.exe-setup"

}  // namespace tarn
