// The HTML viewer's portable half: the render model, its RTF, hot-spot and
// meta-refresh decisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/HtmlView.h"

namespace tarn {
namespace {

// ---- invariants every model keeps ------------------------------------------------------------------

void ExpectConsistent(const THtmlDocument& d, const std::string& html) {
  // The html only labels failures; every check below uses the parsed model alone.
  SCOPED_TRACE(html);
  // Runs must tile the text: each starts where the previous one ended, none is empty, and together
  // they reach the text's end.
  size_t at = 0;
  for (const THtmlRun& r : d.runs) {
    EXPECT_EQ(r.start, at);
    EXPECT_GT(r.length, 0u);
    at += r.length;
  }
  EXPECT_EQ(at, d.text.size());
  // Neighbouring runs must differ in format, so equal formats are expected to be merged into one
  // run.
  for (size_t i = 1; i < d.runs.size(); ++i) EXPECT_FALSE(d.runs[i - 1].format == d.runs[i].format);
  // Even empty text has one paragraph: lineStart must end at size + 1, which is 1 for "".
  ASSERT_FALSE(d.paragraphs.empty());
  size_t lineStart = 0;
  // Each paragraph must be one '\n'-separated line without its newline. "a\nb" gives (0,1) and
  // (2,1), and lineStart ends at 4, the text size plus one.
  for (size_t p = 0; p < d.paragraphs.size(); ++p) {
    EXPECT_EQ(d.paragraphs[p].start, lineStart);
    size_t nl = d.text.find('\n', lineStart);
    size_t end = nl == std::string::npos ? d.text.size() : nl;
    EXPECT_EQ(d.paragraphs[p].length, end - lineStart);
    lineStart = end + 1;
  }
  EXPECT_EQ(lineStart, d.text.size() + 1) << "one paragraph per line";
  size_t prevEnd = 0;
  // Links come in order, never overlap, are never empty and end inside the text.
  for (const THtmlLink& l : d.links) {
    EXPECT_GE(l.start, prevEnd);
    EXPECT_GT(l.length, 0u);
    prevEnd = l.start + l.length;
    EXPECT_LE(prevEnd, d.text.size());
  }
}

// ---- a small RTF reader: the text and character formats a rich edit would show -----------------------

struct TRtfChar {
  char c;
  bool bold, italic, underline;
  // The \fs value in force when the character was put, in half-points.
  int halfPoints;
};

// Walks the RTF with a stack of states, one per open group. '{' pushes a copy of the current
// state, and '}' pops back to the outer one. A '}' with only the base state left, or groups still
// open at the end, each add one to *badness.
std::vector<TRtfChar> ReadRtf(const std::string& rtf, int* badness) {
  struct TState {
    bool bold = false, italic = false, underline = false;
    // Starts at 24, the same value \plain restores, so text with no \fs reads as 24.
    int fs = 24;
    // Set on the font or colour table's own group, so the table's contents are hidden until its
    // closing '}' pops that state.
    bool skip = false;
  };
  std::vector<TState> stack(1);
  std::vector<TRtfChar> out;
  auto put = [&](char c) {
    const TState& s = stack.back();
    if (!s.skip) out.push_back({c, s.bold, s.italic, s.underline, s.fs});
  };
  size_t i = 0;
  while (i < rtf.size()) {
    char c = rtf[i];
    if (c == '{') {
      stack.push_back(stack.back());
      ++i;
    } else if (c == '}') {
      if (stack.size() <= 1) ++*badness;
      else stack.pop_back();
      ++i;
    } else if (c == '\\') {
      // Past the end n is 0, so a trailing backslash goes to the control-word branch with an empty
      // word.
      char n = i + 1 < rtf.size() ? rtf[i + 1] : 0;
      if (n == '\\' || n == '{' || n == '}') {
        put(n);
        i += 2;
      } else if (n == '\'') {
        // \'hh gives one byte from two hex digits; i moves past the backslash, the quote and both
        // digits.
        put(static_cast<char>(std::stoi(rtf.substr(i + 2, 2), nullptr, 16)));
        i += 4;
      } else {
        // A control word is its letters plus an optional numeric parameter that may contain '-'.
        // One following space is its delimiter and is consumed. "\fs40 x" gives word "fs", num
        // "40", and then 'x' is put.
        size_t j = i + 1;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
        std::string word = rtf.substr(i + 1, j - i - 1);
        size_t k = j;
        while (k < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[k])) || rtf[k] == '-')) ++k;
        std::string num = rtf.substr(j, k - j);
        if (k < rtf.size() && rtf[k] == ' ') ++k;
        TState& s = stack.back();
        if (word == "fonttbl" || word == "colortbl") s.skip = true;
        else if (word == "b") s.bold = num != "0";
        else if (word == "i") s.italic = num != "0";
        else if (word == "ul") s.underline = true;
        else if (word == "ulnone") s.underline = false;
        else if (word == "fs") s.fs = std::stoi(num);
        else if (word == "plain") s.bold = s.italic = s.underline = false, s.fs = 24;
        else if (word == "par") put('\n');
        else if (word == "tab") put('\t');
        i = k;
      }
    } else {
      // Raw CR and LF in RTF are layout only; the reader gets a '\n' solely from \par.
      if (c != '\n' && c != '\r') put(c);
      ++i;
    }
  }
  // A balanced document ends with only the base state on the stack.
  if (stack.size() != 1) ++*badness;
  return out;
}

// Linear search for the run covering at; with no such run the test fails and an empty format is
// returned.
THtmlFormat FormatOf(const THtmlDocument& d, size_t at) {
  for (const THtmlRun& r : d.runs)
    if (at >= r.start && at < r.start + r.length) return r.format;
  ADD_FAILURE() << "no run at " << at;
  return {};
}

// ---- text ------------------------------------------------------------------------------------------

struct TTextCase {
  const char* html;
  const char* text;
};

// Runs of whitespace collapse to one space and are trimmed at the ends. <p>, headings, <hr> and
// <pre> blocks are set off by a blank line; <br>, <div> and list items by one newline. Nested divs
// add none. <ol> numbers from its start attribute. Entities decode case-insensitively, and unknown
// ones stay as written. Comments, script and style are dropped up to their close or the end. <pre>
// keeps spaces and turns CR and CRLF into '\n'. A '<' not followed by a tag name stays text.
const TTextCase kTextCases[] = {
    {"Hello   <b>bold</b>\n world", "Hello bold world"},
    {"   leading and trailing  \r\n ", "leading and trailing"},
    {"<p>One</p><p>Two</p>", "One\n\nTwo"},
    {"<p>One<p>Two", "One\n\nTwo"},
    {"<p>a<br></p><p>b</p>", "a\n\nb"},
    {"a<br>b", "a\nb"},
    {"a<br><br>b", "a\n\nb"},
    {"a<br/> <br />b", "a\n\nb"},
    {"<br>a", "\na"},
    {"a<div>b</div>c", "a\nb\nc"},
    {"<div>a</div><div>b</div>", "a\nb"},
    {"<div><div>a</div></div>", "a"},
    {"<h1>Title</h1>text", "Title\n\ntext"},
    {"<ul><li>x<li>y</ul>", "\x95 x\n\x95 y"},
    {"<ol><li>x</li><li>y</li></ol>", "1. x\n2. y"},
    {"<ol start=\"3\"><li>x<li>y</ol>", "3. x\n4. y"},
    {"a<ul><li>b</ul>c", "a\n\x95 b\nc"},
    {"<ul><li><p>inside</p></li></ul>", "\x95 inside"},
    {"<ul><li>a<ul><li>b</ul><li>c</ul>", "\x95 a\n\x95 b\n\x95 c"},
    {"<li>stray", "\x95 stray"},
    {"text<hr>more", "text\n\nmore"},
    {"<hr>", ""},
    {"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;", "a & b <c> \"d\" 'e'"},
    {"&AMP;&LT;&amp", "&<&"},
    {"&#65;&#x42;&#X43;&#100", "ABCd"},
    {"a &nbsp; &nbsp;b", "a \xA0 \xA0" "b"},
    {"&copy; &reg;", "\xA9 \xAE"},
    {"&#8364;&#8212;&#150;&#233;&#9731;", "\x80\x97\x96\xE9?"},
    {"&bogus; & &# &#x; fish&chips", "&bogus; & &# &#x; fish&chips"},
    {"&#0;", "?"},
    {"<!-- hidden <b>x</b> -->shown", "shown"},
    {"a<!-- never closed", "a"},
    {"<!DOCTYPE html><?xml version=\"1.0\"?>x", "x"},
    {"<script>if (a<b) x(\"</p>\");</script>text<style>p{}</style>", "text"},
    {"<SCRIPT type=x>var a = '<b>';</Script >after", "after"},
    {"<script>never closed", ""},
    {"<pre>\n  a\n    b</pre>", "  a\n    b"},
    {"<pre>x\r\ny\rz</pre>", "x\ny\nz"},
    {"before<pre>code</pre>after", "before\n\ncode\n\nafter"},
    {"<pre>a\n\n</pre>b", "a\n\nb"},
    {"x < y and 1<2", "x < y and 1<2"},
    {"a <3 b", "a <3 b"},
    {"<unknown>a</unknown> <foo bar=1 baz='q'>b</foo>", "a b"},
    {"<p class=\"x>y\">quoted</p>", "quoted"},
    {"a<b", "a"},
    {"a<b class=\"unterminated>text", "a"},
    {"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>", "1 2\n3"},
    {"<textarea><b>kept</b></textarea>", "<b>kept</b>"},
    {"<title>T</title><body>x</body>", "x"},
    {"a\x01" "b", "ab"},
};

TEST(HtmlView, TextTable) {
  for (const auto& c : kTextCases) {
    THtmlDocument d = ParseHtml(c.html);
    EXPECT_EQ(d.text, c.text) << c.html;
    // Every text row must also produce a model that keeps the run, paragraph and link invariants.
    ExpectConsistent(d, c.html);
  }
}

// ---- character formats ------------------------------------------------------------------------------

struct TFormatCase {
  const char* html;
  const char* probe;  // the text whose first character is looked at
  bool bold, italic, underline, monospace, link;
  // Body text is 20; the rows expect h1 40, h2 30, h3 24 and h6 14, all bold.
  int halfPoints;
};

// Tags nest by count: in "<b><b>x</b>y</b>z", y is still bold after the inner close, but z is not.
// Unmatched closers are ignored. A heading ends at any heading closer ("<h1>a</h2>b"). A space
// takes the format of the element it lies in. A list bullet is not part of a link that follows it.
// <th> cells are bold and <td> cells plain.
const TFormatCase kFormatCases[] = {
    {"<b>x</b>y", "x", true, false, false, false, false, 20},
    {"<b>x</b>y", "y", false, false, false, false, false, 20},
    {"<strong>x</strong>", "x", true, false, false, false, false, 20},
    {"<i>x</i>", "x", false, true, false, false, false, 20},
    {"<em>x</em>", "x", false, true, false, false, false, 20},
    {"<u>x</u>", "x", false, false, true, false, false, 20},
    {"<B><I><U>x</U></I></B>", "x", true, true, true, false, false, 20},
    {"<b><b>x</b>y</b>z", "y", true, false, false, false, false, 20},
    {"<b><b>x</b>y</b>z", "z", false, false, false, false, false, 20},
    {"a <b>x</b> y", " ", false, false, false, false, false, 20},
    {"<b>a </b>y", " ", true, false, false, false, false, 20},
    {"<h1>big</h1> <p>x", "x", false, false, false, false, false, 20},
    {"<b>never closed", "n", true, false, false, false, false, 20},
    {"</b>x", "x", false, false, false, false, false, 20},
    {"</b></b><b>x", "x", true, false, false, false, false, 20},
    {"<h1>x</h1>y", "x", true, false, false, false, false, 40},
    {"<h1>x</h1>y", "y", false, false, false, false, false, 20},
    {"<h2>x</h2>", "x", true, false, false, false, false, 30},
    {"<h3>x</h3>", "x", true, false, false, false, false, 24},
    {"<h6>x", "x", true, false, false, false, false, 14},
    {"<h2><i>x</i></h2>", "x", true, true, false, false, false, 30},
    {"<h1>a</h2>b", "b", false, false, false, false, false, 20},
    {"<pre>x</pre>", "x", false, false, false, true, false, 20},
    {"<code>x</code>y", "x", false, false, false, true, false, 20},
    {"<a href=\"u\">x</a>y", "x", false, false, false, false, true, 20},
    {"<a href=\"u\">x</a>y", "y", false, false, false, false, false, 20},
    {"<a name=\"top\">x</a>", "x", false, false, false, false, false, 20},
    {"<ul><li><a href=u>x</a></ul>", "\x95", false, false, false, false, false, 20},
    {"<table><tr><th>x</th><td>y</td></tr></table>", "x", true, false, false, false, false, 20},
    {"<table><tr><th>x</th><td>y</td></tr></table>", "y", false, false, false, false, false, 20},
};

TEST(HtmlView, FormatTable) {
  for (const auto& c : kFormatCases) {
    THtmlDocument d = ParseHtml(c.html);
    // Only the first occurrence of the probe is checked; " " finds the earliest space.
    size_t at = d.text.find(c.probe);
    ASSERT_NE(at, std::string::npos) << c.html;
    THtmlFormat f = FormatOf(d, at);
    EXPECT_EQ(f.bold, c.bold) << c.html;
    EXPECT_EQ(f.italic, c.italic) << c.html;
    EXPECT_EQ(f.underline, c.underline) << c.html;
    EXPECT_EQ(f.monospace, c.monospace) << c.html;
    EXPECT_EQ(f.link, c.link) << c.html;
    EXPECT_EQ(f.halfPoints, c.halfPoints) << c.html;
  }
}

// Indent counts list nesting plus blockquote: the lines "a", "b", "c", "d", "q", "1. n", the rule
// and "e" get 1, 2, 2, 0, 1, 2, 0, 0. An <hr> becomes an empty line of its own with rule set.
TEST(HtmlView, ParagraphIndentAndRules) {
  THtmlDocument d = ParseHtml("<ul><li>a<ul><li>b<li>c</ul></ul>d<blockquote>q<ol><li>n</ol></blockquote><hr>e");
  ASSERT_EQ(d.text, "\x95 a\n\x95 b\n\x95 c\nd\nq\n1. n\n\ne");
  std::vector<int> indents;
  std::vector<bool> rules;
  for (const auto& p : d.paragraphs) {
    indents.push_back(p.indent);
    rules.push_back(p.rule);
  }
  EXPECT_EQ(indents, (std::vector<int>{1, 2, 2, 0, 1, 2, 0, 0}));
  EXPECT_EQ(rules, (std::vector<bool>{false, false, false, false, false, false, true, false}));
  // Two rules in a row are two lines of their own.
  THtmlDocument two = ParseHtml("a<hr><hr>b");
  // "a<hr><hr>b" gives four lines, and the middle two are empty rule paragraphs.
  EXPECT_EQ(two.text, "a\n\n\nb");
  ASSERT_EQ(two.paragraphs.size(), 4u);
  EXPECT_TRUE(two.paragraphs[1].rule && two.paragraphs[2].rule);
  // Nesting deeper than can be drawn stays at the deepest indent.
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "<ul>";
  // Forty nested lists clamp at indent 16, the same bound fuzz_html checks.
  EXPECT_EQ(ParseHtml(deep + "<li>x").paragraphs.back().indent, 16);
}

// ---- links, title, meta refresh ---------------------------------------------------------------------

struct TLinkCase {
  const char* html;
  // Each expected link as its visible text paired with its decoded href, in document order.
  std::vector<std::pair<std::string, std::string>> links;  // linked text, href
};

// Blanks around a link's text are left outside it ("spaced"). An empty link and a name-only anchor
// give no link. An unclosed <a> ends at the next <a> or at the end of the text. &amp; in an href
// is decoded, and a link may span line breaks.
TEST(HtmlView, LinkTable) {
  const TLinkCase cases[] = {
      {"see <a href=\"page2.htm\">the next page</a> now", {{"the next page", "page2.htm"}}},
      {"go <a href='x.htm'> spaced </a>on", {{"spaced", "x.htm"}}},
      {"<a href=a.htm>one<a href=b.htm>two</a>", {{"one", "a.htm"}, {"two", "b.htm"}}},
      {"<a href=\"x\"></a>empty", {}},
      {"<a name=top>anchor</a>", {}},
      {"<a href=x>a<br>b</a>", {{"a\nb", "x"}}},
      {"<A HREF=\"setup.exe /q\"><b>Run</b></A>", {{"Run", "setup.exe /q"}}},
      {"<a href=\"a.htm?x=1&amp;y=2\">q</a>", {{"q", "a.htm?x=1&y=2"}}},
      {"<a href=\"never.htm\">open to the end", {{"open to the end", "never.htm"}}},
      {"<pre><a href=p>x\ny</a></pre>", {{"x\ny", "p"}}},
  };
  for (const auto& c : cases) {
    THtmlDocument d = ParseHtml(c.html);
    ExpectConsistent(d, c.html);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& l : d.links) got.emplace_back(d.text.substr(l.start, l.length), l.href);
    EXPECT_EQ(got, c.links) << c.html;
    // Link colours cover the hot spots exactly: a blank before or after is plain.
    for (size_t k = 0; k < d.text.size(); ++k) {
      // Newlines are skipped, so only shown characters must agree between their link format and
      // the link ranges.
      if (d.text[k] == '\n') continue;
      bool inLink = false;
      for (const auto& l : d.links) inLink |= k >= l.start && k < l.start + l.length;
      EXPECT_EQ(FormatOf(d, k).link, inLink) << c.html << " at " << k;
    }
  }
}

TEST(HtmlView, Title) {
  // Whitespace in the title collapses and is trimmed, and entities decode. Tags inside it stay
  // literal text, only the first title counts, and a page without one gives "".
  EXPECT_EQ(ParseHtml("<html><head><title> My \n &amp;  Page </title></head><body>x</body>").title, "My & Page");
  EXPECT_EQ(ParseHtml("<TITLE>a<b>c</TITLE>").title, "a<b>c");
  EXPECT_EQ(ParseHtml("<title>first</title><title>second</title>").title, "first");
  EXPECT_EQ(ParseHtml("no title").title, "");
}

struct TRefreshCase {
  const char* html;
  bool present;
  int delay;
  const char* url;
};

// Attributes match case-insensitively and in any order, and the http-equiv value is trimmed. The
// delay may be followed by ';' or ',', a fraction is cut off (2.5 gives 2), and a huge delay is
// capped at 86400. The URL is optional and may be quoted. The first usable refresh wins, and
// unusable content ("soon") is skipped. Missing content or an empty delay gives no refresh.
TEST(HtmlView, MetaRefreshTable) {
  const TRefreshCase cases[] = {
      {"<meta http-equiv=\"refresh\" content=\"5; URL=page2.htm\">", true, 5, "page2.htm"},
      {"<META HTTP-EQUIV=Refresh CONTENT=\"0;url=file:///C|/x/y.htm\">", true, 0, "file:///C|/x/y.htm"},
      {"<meta http-equiv='REFRESH' content='10 ; Url = \"next.htm\"'>", true, 10, "next.htm"},
      {"<meta http-equiv=\"refresh\" content=\"3;URL='a b.htm'\">", true, 3, "a b.htm"},
      {"<meta content=\"3, other.htm\" http-equiv=\"refresh\">", true, 3, "other.htm"},
      {"<meta http-equiv=\" refresh \" content=\"  2.5;url=a.htm  \" />", true, 2, "a.htm"},
      {"<meta http-equiv=\"refresh\" content=\"7\">", true, 7, ""},
      {"<meta http-equiv=\"refresh\" content=\"99999999999999;url=x\">", true, 86400, "x"},
      {"<meta http-equiv=\"refresh\" content=\"1;url=a.htm\"><meta http-equiv=\"refresh\" content=\"2;url=b.htm\">",
       true, 1, "a.htm"},
      {"<meta http-equiv=\"refresh\" content=\"soon\"><meta http-equiv=\"refresh\" content=\"4;url=b.htm\">", true,
       4, "b.htm"},
      {"<meta http-equiv=\"content-type\" content=\"5; url=x\">", false, 0, ""},
      {"<meta name=\"refresh\" content=\"5; url=x\">", false, 0, ""},
      {"<meta http-equiv=\"refresh\">", false, 0, ""},
      {"<meta http-equiv=\"refresh\" content=\"; url=x\">", false, 0, ""},
  };
  for (const auto& c : cases) {
    THtmlDocument d = ParseHtml(c.html);
    ASSERT_EQ(d.refresh.has_value(), c.present) << c.html;
    if (!c.present) continue;
    EXPECT_EQ(d.refresh->delaySeconds, c.delay) << c.html;
    EXPECT_EQ(d.refresh->url, c.url) << c.html;
  }
}

// ---- RTF ---------------------------------------------------------------------------------------------

TEST(HtmlView, RtfShowsTheModelsTextAndFormats) {
  std::vector<std::string> pages;
  for (const auto& c : kTextCases) pages.push_back(c.html);
  for (const auto& c : kFormatCases) pages.push_back(c.html);
  // One extra page combines a high byte, braces, backslashes, a list, a rule, a tab in <pre> and a
  // link, so all RTF escapes run at once.
  pages.push_back("<h1>Caf\xE9 {x} \\y</h1><ul><li><b>a</b> <i>b</i></ul><hr><pre>\tt</pre><a href=x>l</a>");
  for (const std::string& html : pages) {
    THtmlDocument d = ParseHtml(html);
    std::string rtf = HtmlToRtf(d);
    ASSERT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u) << html;
    int bad = 0;
    std::vector<TRtfChar> shown = ReadRtf(rtf, &bad);
    EXPECT_EQ(bad, 0) << "unbalanced groups: " << rtf;
    std::string text;
    for (const auto& ch : shown) text += ch.c;
    // The characters read back must equal the model text exactly, so every '\n' must come from
    // \par and nothing else may be shown; this also lets shown[k] line up with text index k.
    ASSERT_EQ(text, d.text) << html << "\n" << rtf;
    for (size_t k = 0; k < d.text.size(); ++k) {
      if (d.text[k] == '\n') continue;
      THtmlFormat f = FormatOf(d, k);
      EXPECT_EQ(shown[k].bold, f.bold) << html << " at " << k;
      EXPECT_EQ(shown[k].italic, f.italic) << html << " at " << k;
      // RTF has no link attribute, so link text must be shown underlined.
      EXPECT_EQ(shown[k].underline, f.underline || f.link) << html << " at " << k;
      EXPECT_EQ(shown[k].halfPoints, f.halfPoints) << html << " at " << k;
    }
  }
}

// Backslash and braces are escaped, and high bytes are written as \'hh in lowercase hex. The
// one-level list item carries \li360, the rule line \brdrb and the tab \tab. Monospace text uses
// font 1, and links use colour 1.
TEST(HtmlView, RtfEscapesAndParagraphs) {
  THtmlDocument d = ParseHtml("<ul><li>a\\b{c}\xE9\xFF</ul><hr><pre>\tx</pre><a href=u>l</a>");
  std::string rtf = HtmlToRtf(d);
  EXPECT_NE(rtf.find("a\\\\b\\{c\\}\\'e9\\'ff"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\li360"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\brdrb"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\tab "), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\f1"), std::string::npos) << "monospace in the second font: " << rtf;
  EXPECT_NE(rtf.find("\\cf1"), std::string::npos) << "links in the table's blue: " << rtf;
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0"), std::string::npos);
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << "RTF is 7-bit text";
  size_t pars = 0;
  // Counts each "\par\n"; ++at steps past the match so the search moves on. The last paragraph has
  // no \par after it, hence pars + 1.
  for (size_t at = 0; (at = rtf.find("\\par\n", at)) != std::string::npos; ++at) ++pars;
  EXPECT_EQ(pars + 1, d.paragraphs.size());
}

// ---- hot spots ----------------------------------------------------------------------------------------

struct THotSpotCase {
  const char* url;
  THotSpotAction action;
  bool local;
  const char* file;
  const char* parameters;
};

// Relative paths resolve against the document's folder: '/' becomes '\', and "." and ".."
// collapse, with ".." stopping at the drive. The extension picks the action case-insensitively:
// .wav plays, .exe starts, anything else is left to the viewer. Text after a space or '?' becomes
// parameters. Fragments are dropped, and "#top" is the document itself. file: URLs are
// percent-decoded, "C|" reads as a drive and a host becomes a UNC path. The rows show mailto and
// http going to the system, and https, ftp and res staying in the viewer, all non-local.
// "ab:cd.wav" is not local, but ":x.wav" and "myfile:x.wav" are.
TEST(HtmlView, HotSpotTable) {
  const char* doc = "C:\\Setup\\support\\index.htm";
  using A = THotSpotAction;
  const THotSpotCase cases[] = {
      {"readme.htm", A::LeaveToViewer, true, "C:\\Setup\\support\\readme.htm", ""},
      {"sounds/ding.wav", A::PlaySound, true, "C:\\Setup\\support\\sounds\\ding.wav", ""},
      {"DING.Wav", A::PlaySound, true, "C:\\Setup\\support\\DING.Wav", ""},
      {"tool.exe /quiet /x", A::StartProgram, true, "C:\\Setup\\support\\tool.exe", "/quiet /x"},
      {"tool.EXE?mode=1", A::StartProgram, true, "C:\\Setup\\support\\tool.EXE", "mode=1"},
      {"tool.exe a?b", A::StartProgram, true, "C:\\Setup\\support\\tool.exe", "a?b"},
      {"page.htm?x.exe", A::LeaveToViewer, true, "C:\\Setup\\support\\page.htm", "x.exe"},
      {"..\\extra\\run.exe", A::StartProgram, true, "C:\\Setup\\extra\\run.exe", ""},
      {"../../../../up.wav", A::PlaySound, true, "C:\\up.wav", ""},
      {"./a/./b.htm", A::LeaveToViewer, true, "C:\\Setup\\support\\a\\b.htm", ""},
      {"D:\\apps\\go.exe", A::StartProgram, true, "D:\\apps\\go.exe", ""},
      {"D:/apps/go.exe -v", A::StartProgram, true, "D:\\apps\\go.exe", "-v"},
      {"\\root.wav", A::PlaySound, true, "C:\\root.wav", ""},
      {"\\\\server\\share\\x.exe", A::StartProgram, true, "\\\\server\\share\\x.exe", ""},
      {"file:///C:/Media/a%20b.wav", A::PlaySound, true, "C:\\Media\\a b.wav", ""},
      {"file:///C|/Media/c.exe", A::StartProgram, true, "C:\\Media\\c.exe", ""},
      {"FILE://server/share/x.exe", A::StartProgram, true, "\\\\server\\share\\x.exe", ""},
      {"#top", A::LeaveToViewer, true, "C:\\Setup\\support\\index.htm", ""},
      {"page.htm#sec", A::LeaveToViewer, true, "C:\\Setup\\support\\page.htm", ""},
      {"mailto:info@example.com", A::OpenWithSystem, false, "", ""},
      {"MailTo:info@example.com?subject=hi", A::OpenWithSystem, false, "", ""},
      {"HTTP://example.com/a.exe", A::OpenWithSystem, false, "", ""},
      {"http://example.com/song.wav", A::OpenWithSystem, false, "", ""},
      {"https://example.com/", A::LeaveToViewer, false, "", ""},
      {"ftp://example.com/y.wav", A::LeaveToViewer, false, "", ""},
      {"res://x", A::LeaveToViewer, false, "", ""},
      {":x.wav", A::PlaySound, true, "C:\\Setup\\support\\:x.wav", ""},
      {"ab:cd.wav", A::LeaveToViewer, false, "", ""},
      {"myfile:x.wav", A::PlaySound, true, "C:\\Setup\\support\\myfile:x.wav", ""},
  };
  for (const auto& c : cases) {
    THotSpotDecision d = DecideHotSpot(c.url, doc);
    EXPECT_EQ(d.action, c.action) << c.url;
    EXPECT_EQ(d.local, c.local) << c.url;
    EXPECT_EQ(d.file, c.file) << c.url;
    EXPECT_EQ(d.parameters, c.parameters) << c.url;
    // The decision echoes the URL it was given.
    EXPECT_EQ(d.url, c.url);
  }
}

// The URL is percent-decoded before anything else, and escapes that are not valid stay as written
// ("%zz%4%41" gives "%zz%4A"). A file: prefix with up to three slashes is removed and "C|" becomes
// "C:". The rest is joined under the folder with exactly one backslash, and '/' becomes '\'. An
// empty URL gives the folder with a trailing backslash.
TEST(HtmlView, MetaRefreshTargetTable) {
  const struct {
    const char* url;
    const char* folder;
    const char* target;
  } cases[] = {
      {"page2.htm", "C:\\Temp\\support", "C:\\Temp\\support\\page2.htm"},
      {"page2.htm", "C:\\Temp\\support\\", "C:\\Temp\\support\\page2.htm"},
      {"sub/page%202.htm", "C:\\s\\", "C:\\s\\sub\\page 2.htm"},
      {"file:///C|/x/y.htm", "C:\\s\\", "C:\\s\\C:\\x\\y.htm"},
      {"FILE:///next.htm", "C:\\s\\", "C:\\s\\next.htm"},
      {"file://next.htm", "C:\\s\\", "C:\\s\\next.htm"},
      {"file%3A%2F%2F%2FC%7C%2Fx.htm", "C:\\s\\", "C:\\s\\C:\\x.htm"},  // decoded first
      {"a|b.htm", "C:\\s\\", "C:\\s\\a|b.htm"},
      {"%zz%4%41", "C:\\s\\", "C:\\s\\%zz%4A"},
      {"", "C:\\s", "C:\\s\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(MetaRefreshTarget(c.url, c.folder), c.target) << c.url;
}

}  // namespace
}  // namespace tarn
