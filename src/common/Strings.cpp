/*
 * ASCII case folding, case-insensitive comparison and search, trimming, strict decimal parsing,
 * line splitting and Windows path splitting, all on byte strings. The comparisons build on
 * UpperChar, and the path helpers build on LastSep.
 */
#include "common/Strings.h"

#include <charconv>

namespace tarn {

// Only a-z and A-Z change; bytes above 127 pass through, so accented ANSI letters keep their case.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperChar(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerChar(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

size_t FindText(std::string_view s, std::string_view what, size_t from) {
  // An empty needle matches at `from` itself, even when `from` equals the size; beyond the size it
  // is not found.
  if (what.empty()) return from <= s.size() ? from : std::string_view::npos;
  if (what.size() > s.size()) return std::string_view::npos;
  const char first = UpperChar(what[0]);
  const std::string_view rest = what.substr(1);
  for (size_t i = from, last = s.size() - what.size(); i <= last; ++i)
    if (UpperChar(s[i]) == first && SameText(s.substr(i + 1, rest.size()), rest)) return i;
  return std::string_view::npos;
}

std::string Trim(std::string_view s) {
  // Bytes up to space include tabs, CR and LF; the unsigned cast stops bytes above 127 from
  // counting as blanks.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

template <typename T>
static std::optional<T> ParseInt(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars rejects a leading '+', so it is skipped here; a lone "+" then fails at the next
  // check.
  if (*b == '+') ++b;
  if (b == e) return std::nullopt;
  T v{};
  auto r = std::from_chars(b, e, v, 10);
  // Overflow sets an error code, and trailing text leaves ptr short of e; both give nullopt, so
  // "12a" stops at 'a' and fails.
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

std::optional<int32_t> ParseInt32(std::string_view s) { return ParseInt<int32_t>(s); }
std::optional<int64_t> ParseInt64(std::string_view s) { return ParseInt<int64_t>(s); }
std::string IntToStr(int64_t v) { return std::to_string(v); }

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one ending: "a\r\nb" gives "a","b", while "a\r\rb" gives "a","","b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Only an unterminated tail adds a line, so "a\n" yields one line and "" yields none.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

static bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string IncludeTrailingBackslash(std::string_view path) {
  std::string r(path);
  if (r.empty() || !IsSep(r.back())) r += '\\';
  return r;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
  std::string r(path);
  while (!r.empty() && IsSep(r.back())) r.pop_back();
  return r;
}

static size_t LastSep(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSep(path[i - 1]) || path[i - 1] == ':') return i - 1;
  return std::string_view::npos;
}

std::string ExtractFileName(std::string_view path) {
  size_t p = LastSep(path);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view path) {
  size_t p = LastSep(path);
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileExt(std::string_view path) {
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  // The search covers only the name, so "dir.v2\file" has no extension, and "archive.tar.gz" gives
  // ".gz".
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string StripFinalExtension(std::string_view fileName) {
  std::string name(fileName);
  size_t sep = LastSep(name);
  size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a folder, so "dir.v2\setup" comes back unchanged.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name;
  return name.substr(0, dot);
}

}  // namespace tarn
