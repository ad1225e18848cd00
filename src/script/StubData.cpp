/*
 * Reads the stub data. The PE image size locates the appended text, a line reader splits it, and
 * ParseStubData fills the eighteen items in a fixed order, each list ending at a "$" line.
 * ParseStubDataPrefix runs the same parser on a partly read text and tells missing text from bad
 * text by the error's end-of-text flag. The TStubData lookups then read values out of the lists.
 */
#include "script/StubData.h"

#include <cstring>

#include "common/Strings.h"

namespace tarn {

namespace {

// p[3] is widened to uint32_t before the shift, so a top byte of 0x80 or more does not overflow
// int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Walks the text line by line; a line ends at CR LF (a lone LF or CR also ends it).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Example: "ab\r\ncd" returns "ab" and leaves the position at "c"; a last line with no break is
  // still returned. Reading past the end throws with the end-of-text flag set.
  std::string Next(const char* what) {
    if (AtEnd()) throw StubDataError("Stub data ends before the " + std::string(what), true);
    size_t i = pos_;
    while (i < text_.size() && text_[i] != '\r' && text_[i] != '\n') ++i;
    std::string line(text_.substr(pos_, i - pos_));
    if (i < text_.size()) {
      if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
      ++i;
    }
    pos_ = i;
    return line;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

void ReadList(LineReader& r, TStringList& list, const char* what) {
  for (;;) {
    if (r.AtEnd()) throw StubDataError("Stub data is truncated: the " + std::string(what) + " has no \"$\" terminator", true);
    std::string line = r.Next(what);
    // Only an exact "$" line ends a list; that line is consumed and not added.
    if (line == "$") return;
    list.Add(std::move(line));
  }
}

}  // namespace

std::optional<uint64_t> ComputeStubSize(const uint8_t* f, size_t size) {
  // The dword at 0x3C locates the "PE\0\0" signature, followed by the file header with the section
  // count at +6 and the optional header size at +20. Each 40-byte section header holds its raw
  // size at +16 and its raw offset at +20.
  if (size < 0x40 || f[0] != 'M' || f[1] != 'Z') return std::nullopt;
  uint32_t pe = Le32(f + 0x3C);
  if (uint64_t(pe) + 24 > size || std::memcmp(f + pe, "PE\0\0", 4) != 0) return std::nullopt;
  uint16_t sections = Le16(f + pe + 6);
  uint16_t optSize = Le16(f + pe + 20);
  uint64_t table = uint64_t(pe) + 24 + optSize;
  if (table + uint64_t(sections) * 40 > size) return std::nullopt;
  // Example: pe 0x80 and optional size 0xF0 put the table at 0x188, and three sections end the
  // headers at 0x200; a section at 0x400 of 0x200 bytes raises the end to 0x600.
  uint64_t end = table + uint64_t(sections) * 40;  // headers at least
  for (uint16_t i = 0; i < sections; ++i) {
    const uint8_t* s = f + table + i * 40;
    uint64_t rawSize = Le32(s + 16), rawPtr = Le32(s + 20);
    if (rawSize && rawPtr + rawSize > end) end = rawPtr + rawSize;
  }
  return end;
}

TStubData::TStubData() = default;

TStubData ParseStubData(std::string_view text) {
  TStubData d;
  LineReader r(text);
  ReadList(r, d.CommandList, "command list");
  ReadList(r, d.CommandIdList, "command id list");
  {
    TStringList raw;
    ReadList(r, raw, "parameter list");
    // A line of only "$" would end the list, so such parameters arrive as $WILD_DOLLAR$ or
    // $DOLLAR$ and become "$" here.
    for (const auto& p : raw.Items()) {
      if (SameText(p, "$WILD_DOLLAR$") || SameText(p, "$DOLLAR$"))
        d.ParameterList.Add("$");
      else
        d.ParameterList.Add(p);
    }
  }
  ReadList(r, d.DisabledList, "disabled-flag list");
  d.ProductGuid = r.Next("product GUID line");
  d.Title = r.Next("title line");
  ReadList(r, d.PluginList, "plug-in list");
  d.Company = r.Next("registration lines");
  d.Contact = r.Next("registration lines");
  d.HelpLink = r.Next("registration lines");
  d.UpdateInfoLink = r.Next("registration lines");
  d.Comments = r.Next("registration lines");
  d.Version = r.Next("registration lines");
  ReadList(r, d.WebPasswordList, "web media password list");
  ReadList(r, d.MediaAssignList, "media assignment list");
  {
    std::string mode = r.Next("build mode line");
    // A build mode that is not a number throws without the end-of-text flag, so a prefix parse
    // reports it instead of asking for more text.
    auto v = ParseInt32(Trim(mode));
    if (!v) throw StubDataError("Stub data is malformed: the build mode line \"" + mode + "\" is not a number");
    d.BuildMode = *v;
  }
  ReadList(r, d.ComponentSizeList, "component size list");
  d.RevisionGuid = r.Next("revision GUID line");
  ReadList(r, d.MediaFileList, "media file list");
  d.LanguageDialog = r.Next("language dialog flag") == "TRUE";
  d.DefaultLanguage = r.Next("default language line");
  ReadList(r, d.CommandHeaderList, "command header list");
  ReadList(r, d.CompilerVarList, "compiler variable list");
  return d;
}

std::optional<TStubData> ParseStubDataPrefix(std::string_view prefix, bool complete) {
  if (complete) return ParseStubData(prefix);
  // A line cut by the end of the prefix must not be read as a whole one ("$abc" as "$").
  size_t end = prefix.find_last_of("\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  try {
    return ParseStubData(prefix.substr(0, end + 1));
  } catch (const StubDataError& e) {
    if (e.EndOfText()) return std::nullopt;
    throw;
  }
}

std::string TStubData::Parameter(std::string_view guid, int n) const {
  if (n < 0) return std::string();
  // Example: entries "{G}", "a", "b" give "b" for n 2 and "{G}" for n 0; an index past the list
  // gives empty text through At.
  long long i = ParameterList.IndexOf(guid);
  if (i < 0) return std::string();
  return ParameterList.At(i + n);
}

std::string TStubData::LineParameter(size_t line, int n) const {
  if (line >= CommandIdList.Count()) return std::string();
  return Parameter(CommandIdList[line], n);
}

std::string TStubData::CommandHeader(size_t line) const {
  long long i = CommandHeaderList.IndexOf(std::to_string(line));
  if (i <= 0) return std::string();
  return CommandHeaderList[static_cast<size_t>(i - 1)];
}

int64_t TStubData::ComponentSize(std::string_view name) const {
  long long i = ComponentSizeList.IndexOf(name);
  if (i < 0) return 0;
  return ParseInt64(Trim(ComponentSizeList.At(i + 1))).value_or(0);
}

std::optional<std::string> TStubData::WebPassword(std::string_view block) const {
  // Stepping by two compares only name entries, and an odd last entry is ignored.
  for (size_t i = 0; i + 1 < WebPasswordList.Count(); i += 2)
    if (SameText(WebPasswordList[i], block)) return WebPasswordList[i + 1];
  return std::nullopt;
}

std::string TStubData::SubstituteCompilerVariables(std::string_view text) const {
  std::string cur(text);
  size_t work = 0;
  // A value that mentions its own name (or a cycle of names) would grow forever
  // when the result keeps containing "$"; a handful of passes covers real nesting.
  for (int pass = 0; pass < 8; ++pass) {
    // Example: with A = "x#B#$" and B = "y", the text "#A#" becomes "x#B#$" and then "xy$" in the
    // first pass, since the pairs run in list order on the changing text; the second pass finds no
    // "#" and returns.
    if (cur.find('#') == std::string::npos) return cur;
    std::string next = cur;
    for (size_t i = 0; i + 1 < CompilerVarList.Count(); i += 2) {
      // Every pair adds the current length to the work count, whether it matches or not.
      work += next.size();
      if (work > kMaxSubstitutionWork) return next;
      std::string pattern = "#" + CompilerVarList[i] + "#";
      const std::string& value = CompilerVarList[i + 1];
      std::string out;
      size_t from = 0;
      for (;;) {
        size_t at = FindText(next, pattern, from);
        if (at == std::string::npos) break;
        // Values naming other variables can double the text with every variable:
        // past the limit the rest stays as written.
        if (out.size() + (at - from) + value.size() > kMaxSubstitutedText) return next;
        out.append(next, from, at - from);
        out += value;
        from = at + pattern.size();
      }
      // from stays 0 only when the pattern never matched, so the text is kept as it is.
      if (from == 0) continue;
      if (out.size() + (next.size() - from) > kMaxSubstitutedText) return next;
      out.append(next, from, std::string::npos);
      next = std::move(out);
    }
    if (next == cur || next.find('$') == std::string::npos) return next;
    cur = std::move(next);
  }
  return cur;
}

}  // namespace tarn
