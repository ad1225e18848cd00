#include "media/MediaRules.h"

#include <Codecs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "common/Strings.h"
#include "script/BuiltinTexts.h"
#include "script/StringList.h"
#include "script/StubData.h"

namespace tarn {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The entry following the first even-position entry equal to `name`.
std::string PairValue(const TStringList& list, std::string_view name) {
  for (size_t i = 0; i + 1 < list.Count(); i += 2)
    if (SameText(list[i], name)) return list[i + 1];
  return {};
}

bool HasPair(const TStringList& list, std::string_view name) {
  for (size_t i = 0; i + 1 < list.Count(); i += 2)
    if (SameText(list[i], name)) return true;
  return false;
}

}  // namespace

std::optional<std::string> UnscramblePassword(std::string_view scrambled) {
  std::string plain(scrambled);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) ^ (i & 0xFF));
  std::string out;
  for (size_t i = 0; i + 1 < plain.size(); i += 2) {
    int low = HexValue(plain[i]), high = HexValue(plain[i + 1]);
    if (low < 0 || high < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

std::string ScramblePassword(std::string_view password) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : password) {
    s.push_back(kDigits[c & 0x0F]);
    s.push_back(kDigits[c >> 4]);
  }
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(static_cast<unsigned char>(s[i]) ^ (i & 0xFF));
  return s;
}

std::string WebPasswordOf(const TStringList& list, std::string_view block) {
  std::string name = BlockBareName(block);
  if (HasPair(list, name)) return PairValue(list, name);
  return PairValue(list, "offline");
}

int WorkPercentage(uint64_t done, uint64_t total) {
  if (total == 0) return 100;
  uint64_t p = done >= total                     ? 100
               : done <= UINT64_MAX / 100 ? done * 100 / total
                                          : done / (total / 100);  // sizes beyond 2^57 bytes
  return static_cast<int>(std::min<uint64_t>(p + 1, 100));
}

int ListPercentage(size_t index, size_t count) {
  if (count == 0) return 100;
  size_t p = (index - 1) * 100 / count + 1;
  return static_cast<int>(std::min<size_t>(p, 100));
}

std::string ProgressLine(std::string_view path, int percentage) {
  return ExtractFileName(path) + ", " + std::to_string(percentage) + BuiltinText(21);
}

std::string BlockFolderName(std::string_view block) { return IncludeTrailingBackslash(block); }
std::string BlockBareName(std::string_view block) { return ExcludeTrailingBackslash(block); }

std::string DigestVariableName(std::string_view block) { return "VOXLSHA256_" + BlockBareName(block); }

std::string PinnedDigestOf(const TStubData& stub, std::string_view block) {
  return LowerCase(Trim(PairValue(stub.CompilerVarList, DigestVariableName(block))));
}

std::string Sha256OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  oru::Sha256 h;
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize n = in.gcount();
    if (n > 0) h.Update(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(n));
  }
  if (in.bad()) return {};
  uint8_t d[32];
  h.Final(d);
  std::string hex;
  char two[3];
  for (uint8_t b : d) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace tarn
