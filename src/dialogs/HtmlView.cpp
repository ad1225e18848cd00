/*
 * Reads an HTML page in one pass into a THtmlDocument, writes that model as RTF, and turns a
 * clicked link or a refresh target into a file path. ParseHtml scans the input, decoding entities
 * and reading tags, and feeds characters and tags to TBuilder. TBuilder keeps formatting counters,
 * list and quote depth, and deferred line ends, and appends text, runs, paragraphs and links so
 * that every offset stays a character position. HtmlToRtf then walks the paragraphs and the runs
 * they overlap in step. DecideHotSpot and MetaRefreshTarget work on strings alone, resolving paths
 * through ResolveLocal and NormalisePath.
 */
#include "dialogs/HtmlView.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "common/Strings.h"

namespace tarn {
namespace {

constexpr size_t kNone = std::string::npos;
constexpr int kMaxIndent = 16;  // deeper nesting is drawn at this depth
constexpr char kNbsp = '\xA0';
constexpr char kBullet = '\x95';

// The byte kNbsp is not in this set, so a decoded &nbsp; stays a visible character and never
// collapses with the blanks around it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
// Callers use the -1 to stop a hexadecimal number or to refuse a %hh escape.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code points of the Windows-1252 bytes 0x80..0x9F (0: unassigned).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A character reference as one ANSI byte. References to 0x80..0x9F mean the
// Windows-1252 characters of those bytes, as browsers read them.
char AnsiOf(uint32_t cp) {
  // This test comes before the table search, so the table's zero entries, which mark unassigned
  // bytes, can never match.
  if (cp == 0) return '?';
  // Code points below 256 map to the same byte: &#233; and &#xE9; both give byte 0xE9.
  if (cp < 256) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// Decodes the entity at s[i] == '&'. Returns the byte and sets `end` past the
// reference, or nullopt when this is no reference (the "&" is text).
std::optional<char> DecodeEntity(std::string_view s, size_t i, size_t* end) {
  size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex) ++j;
    size_t digits = j;
    uint32_t cp = 0;
    while (j < s.size() && (hex ? HexValue(s[j]) >= 0 : IsDigit(s[j]))) {
      // The value is capped at 0x110000 as the digits accumulate, so a long run such as
      // &#99999999999; cannot overflow and ends as '?' in AnsiOf.
      cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + (hex ? HexValue(s[j]) : s[j] - '0'), 0x110000);
      ++j;
    }
    // With no digits, as in "&#;" or "&#x;", the ampersand stays text.
    if (j == digits) return std::nullopt;
    // The closing ";" is optional: in "&#65 x" the reference gives 'A' and the blank stays.
    if (j < s.size() && s[j] == ';') ++j;
    *end = j;
    return AnsiOf(cp);
  }
  size_t name = j;
  while (j < s.size() && IsAlnum(s[j]) && j - name < 8) ++j;
  // At most eight letters or digits are read, and the whole name read must match, so "&ampx;" is
  // no reference and stays as written.
  std::string_view n = s.substr(name, j - name);
  static const std::pair<const char*, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
      {"nbsp", kNbsp}, {"copy", '\xA9'}, {"reg", '\xAE'}};
  for (const auto& [entity, ch] : kNamed) {
    // The four of plain HTML are also known in capitals (&AMP;).
    bool legacy = ch == '&' || ch == '<' || ch == '>' || ch == '"';
    // Only the four legacy names ignore case; the others must match exactly.
    if (legacy ? SameText(n, entity) : n == entity) {
      if (j < s.size() && s[j] == ';') ++j;
      *end = j;
      return ch;
    }
  }
  return std::nullopt;
}

// Used on attribute values and on raw element content, where the builder does not run; an
// ampersand that starts no reference is copied unchanged.
std::string DecodeEntities(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t end;
    if (s[i] == '&') {
      if (auto c = DecodeEntity(s, i, &end)) {
        out += *c;
        i = end;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// Leading and trailing white space is dropped and each inner run becomes one blank: "  A \n B "
// gives "A B".
std::string CollapseSpaces(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (IsSpace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Position of the closing tag `</name` (any case) at or after `from`, or npos.
size_t FindEndTag(std::string_view s, size_t from, std::string_view name) {
  // A match needs the name followed by a non-alphanumeric byte or the end, so "</scripts" does not
  // close <script>; the search resumes two bytes past each "</".
  for (size_t at = from; (at = s.find("</", at)) != kNone; at += 2) {
    size_t after = at + 2 + name.size();
    if (after <= s.size() && SameText(s.substr(at + 2, name.size()), name) &&
        (after == s.size() || !IsAlnum(s[after])))
      return at;
  }
  return kNone;
}

struct TTag {
  std::string name;  // lower case
  bool end = false;
  std::map<std::string, std::string> attributes;  // lower-case names, decoded values
  // The pointer points into the map and is valid only while the tag lives and its attributes are
  // unchanged.
  const std::string* Attribute(const char* n) const {
    auto it = attributes.find(n);
    return it == attributes.end() ? nullptr : &it->second;
  }
};

// Reads the tag at s[i] == '<' whose name starts at `nameAt`. Returns the
// position after its ">", or npos when the document ends inside the tag.
size_t ReadTag(std::string_view s, size_t nameAt, TTag* tag) {
  // The tag name runs to white space, '>' or '/' and is lower-cased as it is read, so "<BR/>"
  // reads as br.
  size_t j = nameAt;
  while (j < s.size() && !IsSpace(s[j]) && s[j] != '>' && s[j] != '/') tag->name += LowerChar(s[j++]);
  while (j < s.size()) {
    while (j < s.size() && (IsSpace(s[j]) || s[j] == '/')) ++j;
    // Running out of input here, or inside a quoted value, means the tag never closed; the caller
    // then stops parsing.
    if (j >= s.size()) break;
    if (s[j] == '>') return j + 1;
    size_t nameStart = j;
    while (j < s.size() && !IsSpace(s[j]) && s[j] != '>' && s[j] != '=' && (s[j] != '/' || j == nameStart)) ++j;
    // Each pass consumes at least one byte, because white space and '/' were skipped and '>'
    // returned above, so a stray "=" gives an attribute with an empty name instead of a stall.
    std::string name = LowerCase(s.substr(nameStart, j - nameStart));
    while (j < s.size() && IsSpace(s[j])) ++j;
    std::string value;
    if (j < s.size() && s[j] == '=') {
      ++j;
      while (j < s.size() && IsSpace(s[j])) ++j;
      if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
        char q = s[j++];
        size_t close = s.find(q, j);
        if (close == kNone) return kNone;
        value = DecodeEntities(s.substr(j, close - j));
        j = close + 1;
      } else {
        // An unquoted value ends at white space or '>', so in "<a href=x/>" the value is "x/".
        size_t v = j;
        while (j < s.size() && !IsSpace(s[j]) && s[j] != '>') ++j;
        value = DecodeEntities(s.substr(v, j - v));
      }
    }
    // End tags' attributes are read only to find the '>'; for a repeated attribute name, emplace
    // keeps the first value.
    if (!tag->end) tag->attributes.emplace(std::move(name), std::move(value));
  }
  return kNone;
}

// content="5; URL=next.htm" and its variants: "5;url='next.htm'", "5, next.htm",
// "  5 ;  Url = next.htm ". A content without a leading delay is no refresh.
std::optional<THtmlMetaRefresh> ParseRefresh(std::string_view content) {
  size_t j = 0;
  while (j < content.size() && IsSpace(content[j])) ++j;
  size_t digits = j;
  // The delay is capped at 86400 while its digits accumulate, so an oversized delay cannot
  // overflow.
  int64_t delay = 0;
  while (j < content.size() && IsDigit(content[j])) delay = std::min<int64_t>(delay * 10 + (content[j++] - '0'), 86400);
  // No leading digits, as in "url=x" alone, means no refresh.
  if (j == digits) return std::nullopt;
  while (j < content.size() && (IsDigit(content[j]) || content[j] == '.')) ++j;  // fractions of a second
  while (j < content.size() && (IsSpace(content[j]) || content[j] == ';' || content[j] == ',')) ++j;
  std::string_view rest = content.substr(j);
  // The "url" word and its "=" are removed only together: in "5; urlx.htm" nothing is removed and
  // the URL is "urlx.htm".
  if (rest.size() >= 3 && SameText(rest.substr(0, 3), "url")) {
    size_t k = 3;
    while (k < rest.size() && IsSpace(rest[k])) ++k;
    if (k < rest.size() && rest[k] == '=') {
      ++k;
      while (k < rest.size() && IsSpace(rest[k])) ++k;
      rest = rest.substr(k);
    }
  }
  std::string url = Trim(rest);
  if (!url.empty() && (url[0] == '"' || url[0] == '\'')) {
    size_t close = url.find(url[0], 1);
    // An opening quote without a partner keeps the rest of the text: "'a.htm" gives "a.htm".
    url = url.substr(1, close == kNone ? kNone : close - 1);
  }
  return THtmlMetaRefresh{static_cast<int>(delay), url};
}

// Builds the render model from characters and tags in document order. Formatting comes from one
// counter per tag family, and line ends are owed until the next visible character, so blocks at
// the very end of the page add no empty lines.
class TBuilder {
 public:
  THtmlDocument doc;

  // The model always holds at least one paragraph, so paragraphs.back() is valid from the start.
  TBuilder() { doc.paragraphs.push_back({}); }

  void Text(char c) {
    if (preDepth_ > 0) {
      // The first line end right after an opening <pre> is dropped; any other character clears
      // that flag.
      if (skipNewline_ && c == '\n') {
        skipNewline_ = false;
        return;
      }
      skipNewline_ = false;
      FlushBreaks();
      afterMarker_ = false;
      if (linkOpen_ && linkStart_ == kNone) linkStart_ = doc.text.size();
      // Inside <pre> a line end starts a new line; control characters other than tab are dropped.
      if (c == '\n') {
        Put('\n');
      } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
        Put(c);
      }
      return;
    }
    if (IsSpace(c)) {
      Space();
      return;
    }
    // Outside <pre> white space was handled above; other control bytes are dropped.
    if (static_cast<unsigned char>(c) < 0x20) return;
    FlushBreaks();
    // A pending blank is written only when the line already has text, so blanks at the start of a
    // line vanish.
    if (pendingSpace_ && !LineEmpty()) {
      // A blank keeps the format where it stood ("a <b>b</b>": not bold); one
      // before a link's first word is not part of the link.
      THtmlFormat f = spaceFormat_;
      if (linkStart_ == kNone) f.link = false;
      Put(' ', f);
    }
    pendingSpace_ = false;
    afterMarker_ = false;
    // A link starts at its first visible character, so leading blanks are left out of it.
    if (linkOpen_ && linkStart_ == kNone) linkStart_ = doc.text.size();
    Put(c);
  }

  // Raw text of <pre>: "\r\n" and "\r" are line ends.
  void PreText(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r') {
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        Text('\n');
      } else {
        Text(s[i]);
      }
    }
  }

  void Tag(const TTag& t) {
    const std::string& n = t.name;
    // Opening tags add one to their counter and closing tags subtract one; Count clamps at zero,
    // so a stray closing tag cannot cancel a later opening one.
    int delta = t.end ? -1 : 1;
    if (n == "b" || n == "strong") {
      Count(bold_, delta);
    } else if (n == "i" || n == "em" || n == "cite" || n == "var" || n == "dfn") {
      Count(italic_, delta);
    } else if (n == "u" || n == "ins") {
      Count(underline_, delta);
    } else if (n == "code" || n == "tt" || n == "kbd" || n == "samp") {
      Count(mono_, delta);
    } else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
      Block(2);
      // The heading level is one value, not a counter: any closing heading tag ends heading
      // formatting.
      heading_ = t.end ? 0 : n[1] - '0';
    } else if (n == "p") {
      Block(2);
    } else if (n == "pre" || n == "listing" || n == "xmp") {
      Block(2);
      Count(preDepth_, delta);
      // Only an opening tag arms the skip of the next line end.
      skipNewline_ = !t.end;
    } else if (n == "blockquote") {
      Block(1);
      Count(quoteDepth_, delta);
    } else if (n == "ul" || n == "ol" || n == "menu" || n == "dir") {
      Block(1);
      if (!t.end) {
        int start = 1;
        // A start attribute that is not a whole number falls back to 1; with start="3" the items
        // are numbered 3., 4. and so on.
        if (const std::string* s = t.Attribute("start")) start = ParseInt32(Trim(*s)).value_or(1);
        lists_.push_back({n == "ol", start});
      } else if (!lists_.empty()) {
        // The guard above makes a closing list tag with no open list a no-op.
        lists_.pop_back();
      }
    } else if (n == "li") {
      Block(1);
      if (!t.end) Item();
    } else if (n == "br") {
      if (!t.end) {
        // A <br> only counts a line end; it is written with the next visible text.
        ++lineBreaks_;
        pendingSpace_ = false;
      }
    } else if (n == "hr") {
      if (!t.end) Rule();
    } else if (n == "td" || n == "th") {
      // Table cells are separated by a blank only; a <th> also counts toward bold.
      Space();
      if (n == "th") Count(bold_, delta);
    } else if (n == "div" || n == "center" || n == "table" || n == "tr" || n == "dl" || n == "dt" ||
               n == "dd" || n == "address" || n == "form" || n == "section" || n == "article" ||
               n == "header" || n == "footer" || n == "nav" || n == "main" || n == "aside" ||
               n == "figure" || n == "caption" || n == "fieldset" || n == "body") {
      Block(1);
    } else if (n == "a") {
      // Any <a>, opening or closing, first records the link in progress, so links never overlap;
      // an <a> without href opens no link.
      CloseLink();
      if (!t.end) {
        if (const std::string* href = t.Attribute("href")) {
          linkOpen_ = true;
          href_ = Trim(*href);
        }
      }
    } else if (n == "meta" && !t.end && !doc.refresh) {
      // Only the first meta that yields a refresh is kept; one whose content has no delay leaves
      // later ones a chance.
      const std::string* equiv = t.Attribute("http-equiv");
      const std::string* content = t.Attribute("content");
      if (equiv && content && SameText(Trim(*equiv), "refresh")) doc.refresh = ParseRefresh(*content);
    }
  }

  // Must run once after the last character: it records a link still open and sets the last
  // paragraph's length, which Put sets only on a line end.
  void Finish() {
    CloseLink();
    doc.paragraphs.back().length = doc.text.size() - doc.paragraphs.back().start;
  }

 private:
  struct TList {
    bool ordered;
    int next;
  };

  // The format is taken at the first blank of a run, so in "a <b>b</b>" the blank before the bold
  // word stays plain.
  void Space() {
    if (!pendingSpace_) spaceFormat_ = Format();
    pendingSpace_ = true;
  }

  static void Count(int& counter, int delta) { counter = std::max(0, counter + delta); }

  THtmlFormat Format() const {
    THtmlFormat f;
    // Headings force bold and their own size; <pre> forces monospace.
    f.bold = bold_ > 0 || heading_ > 0;
    f.italic = italic_ > 0;
    f.underline = underline_ > 0;
    f.monospace = mono_ > 0 || preDepth_ > 0;
    f.link = linkOpen_;
    f.halfPoints = heading_ > 0 ? HtmlHeadingSize(heading_) : 20;
    return f;
  }

  // A rule paragraph never counts as empty, so text never lands on the rule's line.
  bool LineEmpty() const { return doc.text.size() == doc.paragraphs.back().start && !doc.paragraphs.back().rule; }
  // Each open list and each blockquote adds one level, capped at kMaxIndent.
  int Indent() const { return std::min(kMaxIndent, static_cast<int>(lists_.size()) + quoteDepth_); }

  void Put(char c) { Put(c, Format()); }
  // A "\n" is itself part of the text and of a run, so runs cover every character; the new
  // paragraph starts one past it with the current indent.
  void Put(char c, const THtmlFormat& f) {
    if (c == '\n') {
      doc.paragraphs.back().length = doc.text.size() - doc.paragraphs.back().start;
      doc.paragraphs.push_back({doc.text.size() + 1, 0, Indent(), false});
    } else if (LineEmpty()) {
      // A line's indent is fixed by its first character, so a list or quote opened earlier on that
      // empty line still counts.
      doc.paragraphs.back().indent = Indent();
    }
    // A new run starts only when the format changes, so neighbouring runs always differ.
    if (doc.runs.empty() || !(doc.runs.back().format == f))
      doc.runs.push_back({doc.text.size(), 0, f});
    ++doc.runs.back().length;
    doc.text += c;
    started_ = true;
  }

  // A block starts or ends here: its text goes on a line of its own, after
  // `lines` line ends (2: an empty line between, as paragraph margins show). A
  // <br> right before the end of a block adds no line.
  void Block(int lines) {
    // A block ends any pending blank even when it adds no line.
    pendingSpace_ = false;
    // Before any text, or right after a list marker, a block adds no line, so in "<li><p>x" the x
    // stays beside its marker.
    if (!started_ || afterMarker_) return;
    // Example "a<br></p>b": the <br> counts one line end, the </p> cancels it and asks for 2, so
    // the text becomes "a\n\nb".
    if (lineBreaks_ > 0 && blockBreaks_ == 0) --lineBreaks_;
    blockBreaks_ = std::max(blockBreaks_, lines);
  }

  void FlushBreaks() {
    int trailing = 0;  // line ends already closing the text (only up to what a block asks)
    if (LineEmpty())
      for (size_t k = doc.text.size(); trailing < blockBreaks_ && k-- > 0 && doc.text[k] == '\n';) ++trailing;
    // Line ends already closing the text count toward the block: after <pre> text ending in a line
    // end, </pre> and new text add one more line end, not two.
    int lines = std::max(0, blockBreaks_ - trailing) + lineBreaks_;
    for (int k = 0; k < lines; ++k) Put('\n', Format());
    blockBreaks_ = lineBreaks_ = 0;
  }

  void Item() {
    FlushBreaks();
    // A marker always starts a new line, even when no block asked for one.
    if (!LineEmpty()) Put('\n');
    std::string marker(1, kBullet);
    // Ordered lists number from their start value; an unordered list, or an item outside any list,
    // gets kBullet.
    if (!lists_.empty() && lists_.back().ordered) marker = IntToStr(lists_.back().next++) + ".";
    THtmlFormat f = Format();
    // The marker never takes link or underline formatting from an enclosing tag.
    f.link = false;
    f.underline = false;
    // An item outside any list is drawn as a bullet one level in.
    int indent = lists_.empty() ? std::min(kMaxIndent, 1 + quoteDepth_) : Indent();
    for (char c : marker + ' ') Put(c, f);
    doc.paragraphs.back().indent = indent;
    pendingSpace_ = false;
    // afterMarker_ makes block breaks no-ops until text follows the marker.
    afterMarker_ = true;
  }

  void Rule() {
    Block(1);
    FlushBreaks();
    // Two rules in a row each get their own line.
    if (!LineEmpty() || doc.paragraphs.back().rule) Put('\n');
    doc.paragraphs.back().rule = true;
    doc.paragraphs.back().indent = 0;
    started_ = true;
    afterMarker_ = false;
    // The next text starts below the rule: its FlushBreaks writes one line end, which closes the
    // rule's empty paragraph.
    blockBreaks_ = 1;
  }

  void CloseLink() {
    // A link is recorded only when text followed its start; an <a> around nothing visible leaves
    // no link.
    if (linkOpen_ && linkStart_ != kNone && doc.text.size() > linkStart_)
      doc.links.push_back({linkStart_, doc.text.size() - linkStart_, href_});
    linkOpen_ = false;
    linkStart_ = kNone;
    href_.clear();
  }

  int bold_ = 0, italic_ = 0, underline_ = 0, mono_ = 0, heading_ = 0;
  int preDepth_ = 0, quoteDepth_ = 0;
  bool skipNewline_ = false;
  std::vector<TList> lists_;
  bool pendingSpace_ = false, started_ = false, afterMarker_ = false;
  THtmlFormat spaceFormat_;
  // Line ends owed before the next visible character: blockBreaks_ is the most any pending block
  // asked for, lineBreaks_ the count of <br> tags.
  int blockBreaks_ = 0, lineBreaks_ = 0;
  bool linkOpen_ = false;
  // kNone until the open link's first visible character is written.
  size_t linkStart_ = kNone;
  std::string href_;
};

// Escapes RTF's special characters, writes a tab as \tab and bytes from 0x80 up as \'hh; other
// control bytes, line ends included, are dropped.
void AppendRtfText(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (u >= 0x80) {
      out += "\\'";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else if (u >= 0x20) {
      out += c;
    }
  }
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A "%" not followed by two hexadecimal digits is kept: "%4" and "%zz" stay as written.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Length of the root of a Windows path: "C:\" (3), "C:" (2), "\\server\share\" or 0.
size_t RootLength(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':') return p.size() >= 3 && p[2] == '\\' ? 3 : 2;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    // Example: in "\\srv\pub\a.htm" the server's backslash is at 5 and the share's at 9, so the
    // root is 10 characters.
    size_t server = p.find('\\', 2);
    // With no backslash after the server or the share, the whole path is the root.
    if (server == kNone) return p.size();
    size_t share = p.find('\\', server + 1);
    return share == kNone ? p.size() : share + 1;
  }
  return p.size() >= 1 && p[0] == '\\' ? 1 : 0;
}

// Resolves "." and ".." folders; ".." never climbs above the root.
std::string NormalisePath(std::string_view p) {
  size_t root = RootLength(p);
  std::vector<std::string> parts;
  size_t at = root;
  // The loop runs once past the last backslash, so the final part is taken too.
  while (at <= p.size()) {
    size_t sep = p.find('\\', at);
    if (sep == kNone) sep = p.size();
    std::string part(p.substr(at, sep - at));
    // Example: "C:\a\..\b\.\c.htm" keeps b and c.htm and gives "C:\b\c.htm"; a ".." with nothing
    // left to pop is dropped.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != "." && !(part.empty() && sep < p.size())) {
      parts.push_back(part);
    }
    at = sep + 1;
  }
  std::string out(p.substr(0, root));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

std::string ResolveLocal(std::string_view file, std::string_view currentDocument) {
  std::string f(file);
  if (StartsWithText(f, "file:")) {
    // slashes ends past every slash after "file:"; exactly two with no drive letter after them
    // mark a server name.
    size_t slashes = 5;
    while (slashes < f.size() && (f[slashes] == '/' || f[slashes] == '\\')) ++slashes;
    std::string rest = PercentDecoded(std::string_view(f).substr(slashes));
    if (rest.size() >= 2 && rest[1] == '|') rest[1] = ':';
    bool drive = rest.size() >= 2 && rest[1] == ':';
    // file://server/share names a network share; file:///C:/ and file://C:/ a drive.
    f = (slashes - 5 == 2 && !drive ? "\\\\" : "") + rest;
  }
  size_t hash = f.find('#');
  if (hash != kNone) f.erase(hash);
  std::replace(f.begin(), f.end(), '/', '\\');
  std::string base = ExtractFilePath(currentDocument);
  // A bare "#anchor" leaves nothing, which resolves to the current document itself.
  if (f.empty()) return std::string(currentDocument);
  // A drive or share root makes the path absolute.
  if (RootLength(f) >= 2) return NormalisePath(f);
  // A single leading backslash takes the current document's drive or share, with its trailing
  // backslash removed first so none is doubled.
  if (f[0] == '\\') {
    size_t root = RootLength(currentDocument);
    std::string drive(currentDocument.substr(0, root));
    while (!drive.empty() && drive.back() == '\\') drive.pop_back();
    return NormalisePath(drive + f);
  }
  return NormalisePath(base + f);
}

}  // namespace

int HtmlHeadingSize(int level) {
  static const int kSizes[] = {40, 30, 24, 20, 16, 14};  // 2, 1.5, 1.17, 1, 0.83, 0.67 em of 10 pt
  return level >= 1 && level <= 6 ? kSizes[level - 1] : 20;
}

THtmlDocument ParseHtml(std::string_view s) {
  TBuilder b;
  size_t i = 0;
  // Each pass handles one entity, one run of text up to the next '<' or '&', one comment or
  // declaration, or one tag.
  while (i < s.size()) {
    char c = s[i];
    if (c == '&') {
      size_t end;
      if (auto d = DecodeEntity(s, i, &end)) {
        b.Text(*d);  // &nbsp; is no white space: it never collapses
        i = end;
        continue;
      }
      b.Text(c);
      ++i;
      continue;
    }
    if (c != '<') {
      // Text goes through PreText even outside <pre>, which makes "\r\n" one line end; Text then
      // collapses it as white space where needed.
      size_t next = s.find_first_of("<&", i);
      if (next == kNone) next = s.size();
      b.PreText(s.substr(i, next - i));
      i = next;
      continue;
    }
    std::string_view rest = s.substr(i);
    // An unterminated comment swallows the rest of the document.
    if (rest.substr(0, 4) == "<!--") {
      size_t close = s.find("-->", i + 4);
      i = close == kNone ? s.size() : close + 3;
      continue;
    }
    // Declarations and processing instructions such as "<!DOCTYPE" and "<?xml" are skipped to the
    // next '>'.
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
      size_t close = s.find('>', i);
      i = close == kNone ? s.size() : close + 1;
      continue;
    }
    bool end = rest.size() >= 2 && rest[1] == '/';
    size_t nameAt = i + (end ? 2 : 1);
    // A '<' not followed by a letter, as in "a < b" or "</ ", is plain text.
    if (nameAt >= s.size() || !IsAlpha(s[nameAt])) {
      b.Text('<');
      ++i;
      continue;
    }
    TTag tag;
    tag.end = end;
    size_t after = ReadTag(s, nameAt, &tag);
    if (after == kNone) break;  // the document ends inside a tag: the tag is dropped
    i = after;
    if (tag.end) {
      b.Tag(tag);
      continue;
    }
    // The content of these elements is not read as HTML: it runs to the matching end tag that
    // FindEndTag finds.
    if (tag.name == "script" || tag.name == "style" || tag.name == "title" || tag.name == "textarea") {
      size_t close = FindEndTag(s, i, tag.name);
      std::string_view content = s.substr(i, close == kNone ? kNone : close - i);
      // Only the first title is kept; script and style content is dropped, and textarea content
      // goes in as text with entities decoded.
      if (tag.name == "title" && b.doc.title.empty()) b.doc.title = CollapseSpaces(DecodeEntities(content));
      if (tag.name == "textarea") b.PreText(DecodeEntities(content));
      // Without its end tag the element's content runs to the end of the document.
      if (close == kNone) break;
      // The end tag is skipped up to its '>', with any attributes it holds.
      size_t gt = s.find('>', close);
      i = gt == kNone ? s.size() : gt + 1;
      continue;
    }
    b.Tag(tag);
  }
  b.Finish();
  return std::move(b.doc);
}

std::string HtmlToRtf(const THtmlDocument& doc) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0"
      "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}}"
      "{\\colortbl ;\\red0\\green0\\blue255;}\n\\viewkind4\\uc1";
  size_t run = 0;
  // run only moves forward, skipping runs that end before each paragraph, so paragraphs and runs
  // are walked together in one pass.
  for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
    const THtmlParagraph& para = doc.paragraphs[p];
    out += "\\pard";
    // Each indent level is 360 twips: depth 2 gives \li720.
    if (para.indent > 0) out += "\\li" + IntToStr(para.indent * 360);
    if (para.rule) out += "\\brdrb\\brdrs\\brdrw10\\brsp20";
    // Every paragraph resets formatting with \pard and \plain, so no run's format carries into the
    // next line.
    out += "\\plain\\f0\\fs20 ";
    size_t end = para.start + para.length;
    while (run < doc.runs.size() && doc.runs[run].start + doc.runs[run].length <= para.start) ++run;
    for (size_t r = run; r < doc.runs.size() && doc.runs[r].start < end; ++r) {
      const THtmlRun& x = doc.runs[r];
      // Runs are clipped to the paragraph, whose end excludes the separator, so the "\n" is never
      // written as text.
      size_t from = std::max(x.start, para.start), to = std::min(x.start + x.length, end);
      if (from >= to) continue;
      out += '{';
      if (x.format.monospace) out += "\\f1";
      out += "\\fs" + IntToStr(x.format.halfPoints);
      if (x.format.bold) out += "\\b";
      if (x.format.italic) out += "\\i";
      if (x.format.underline || x.format.link) out += "\\ul";
      if (x.format.link) out += "\\cf1";
      out += ' ';
      AppendRtfText(out, std::string_view(doc.text).substr(from, to - from));
      out += '}';
    }
    if (p + 1 < doc.paragraphs.size()) out += "\\par\n";
  }
  out += "}";
  return out;
}

THotSpotDecision DecideHotSpot(std::string_view url, std::string_view currentDocument) {
  THotSpotDecision d;
  d.url = std::string(url);
  size_t colon = url.find(':');
  // colon <= 1 covers a leading ":" and a drive letter, so "C:\setup.exe /s" is local.
  d.local = colon == kNone || colon <= 1 || FindText(url, "FILE:") != kNone;
  if (d.local) {
    // A blank wins over "?": for "run.exe /a?b" the file is "run.exe" and the parameters "/a?b".
    size_t cut = url.find(' ');
    if (cut == kNone) cut = url.find('?');
    d.file = ResolveLocal(url.substr(0, cut), currentDocument);
    if (cut != kNone) d.parameters = std::string(url.substr(cut + 1));
    // The extension is compared in capitals, so ".wav" and ".Wav" play as well.
    std::string ext = UpperCase(ExtractFileExt(d.file));
    if (ext == ".WAV") d.action = THotSpotAction::PlaySound;
    else if (ext == ".EXE") d.action = THotSpotAction::StartProgram;
    return d;
  }
  // Example: "mailto:x" has its first ":" at 6, so it is not local and goes to the system handler.
  if (FindText(url, "MAILTO:") != kNone || FindText(url, "HTTP:") != kNone) d.action = THotSpotAction::OpenWithSystem;
  return d;
}

std::string MetaRefreshTarget(std::string_view url, std::string_view dataFolder) {
  std::string u = PercentDecoded(url);
  if (StartsWithText(u, "file:///")) u.erase(0, 8);
  else if (StartsWithText(u, "file://")) u.erase(0, 7);
  // Only a URL holding "/" has its "|" and "/" replaced; "a|b.htm" stays as written.
  if (u.find('/') != kNone) {
    std::replace(u.begin(), u.end(), '|', ':');
    std::replace(u.begin(), u.end(), '/', '\\');
  }
  return IncludeTrailingBackslash(dataFolder) + u;
}

}  // namespace tarn
