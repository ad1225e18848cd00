// The HTML viewer's portable half: an HTML page read into a render model for a
// read-only rich edit, the model written as RTF, and the decisions the viewer
// takes on a hot-spot click and on a meta refresh. The Win32 side streams the RTF
// in (EM_STREAMIN), marks the link ranges with CFE_LINK and carries out the
// decisions; nothing here calls the system.
//
// The reader is tolerant, as browsers are: unknown tags are ignored, unclosed
// tags end with the document, a stray "<" is text, <script> and <style> content
// and comments are dropped, white space collapses (except inside <pre>), and the
// entities &amp; &lt; &gt; &quot; &apos; &nbsp; &copy; &reg; &#NN; &#xNN; are
// decoded (an unknown one stays as written). Text is ANSI (Windows-1252): a
// character reference above 255 becomes its Windows-1252 byte when there is one,
// else "?".
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Character formatting of a run of text. Sizes are in half points (RTF \fs).
struct THtmlFormat {
  bool bold = false, italic = false, underline = false;
  bool link = false;       // inside <a href>: blue and underlined
  bool monospace = false;  // inside <pre>, <code>, <tt>
  int halfPoints = 20;     // 10 pt body text; headings are larger (HtmlHeadingSize)
  bool operator==(const THtmlFormat&) const = default;
};

struct THtmlRun {  // text[start, start + length) in one format
  size_t start = 0, length = 0;
  THtmlFormat format;
};

// One line of the text. Lines are separated by a single "\n" in THtmlDocument::text,
// so that every offset in the model is a rich-edit character position: the RTF
// writes each separator as \par, which the rich edit keeps as one character (CR).
struct THtmlParagraph {
  size_t start = 0, length = 0;  // without the separator
  int indent = 0;                // list nesting depth (each level 360 twips)
  bool rule = false;             // <hr>: an empty line drawn as a horizontal rule
};

struct THtmlLink {  // text[start, start + length) is a hot spot for href
  size_t start = 0, length = 0;
  std::string href;
};

struct THtmlMetaRefresh {
  int delaySeconds = 0;  // whole seconds (a fraction is dropped), at most a day (86400)
  std::string url;  // as written in the page (quotes removed); empty: the page itself
};

struct THtmlDocument {
  std::string text;                     // lines separated by "\n"; bullets and numbers included
  std::vector<THtmlRun> runs;           // cover the whole text, in order, no two alike side by side
  std::vector<THtmlParagraph> paragraphs;  // one per line, in order
  std::vector<THtmlLink> links;         // in order, not overlapping
  std::string title;                    // <title>, white space collapsed
  std::optional<THtmlMetaRefresh> refresh;  // the first <meta http-equiv="refresh"> with a delay
};

// Size of a heading level 1..6 in half points (body text: 20).
int HtmlHeadingSize(int level);

THtmlDocument ParseHtml(std::string_view html);

// The document as RTF for a rich edit: Arial body, Courier New for monospace,
// blue links, one \par per line separator, \'hh for characters above 127.
std::string HtmlToRtf(const THtmlDocument& doc);

// ---- decisions ----------------------------------------------------------------------------------------

enum class THotSpotAction {
  LeaveToViewer,   // the viewer follows the link itself (local pages, anchors, unknown schemes)
  PlaySound,       // a local ".WAV": play `file` asynchronously
  StartProgram,    // a local ".EXE": start `file` with `parameters` in a normal window
  OpenWithSystem,  // "MAILTO:" or "HTTP:" links: hand `url` to the system's default handler
};

struct THotSpotDecision {
  THotSpotAction action = THotSpotAction::LeaveToViewer;
  bool local = false;
  std::string file;        // local links: the file resolved against the current document
  std::string parameters;  // local links: the text after the file's blank or "?"
  std::string url;         // the link as clicked
};

// A link U is local when it holds no ":", when its first ":" is its first or
// second character (a drive letter), or when it contains "FILE:" in any case. The
// file is the part before the first blank, or else before the first "?"; the rest
// after that separator is its parameters. A leading "file:" with its slashes is
// removed (and %hh decoded in that case); "/" becomes "\"; a "#fragment" is not
// part of the file; a relative file is taken from the folder of
// `currentDocument`, a file starting with one "\" from its drive; "." and ".."
// folders are resolved.
THotSpotDecision DecideHotSpot(std::string_view url, std::string_view currentDocument);

// The file a meta refresh loads: U with every "%" and two hexadecimal digits
// decoded, a leading "file:///" or "file://" removed, and, when it holds a "/",
// every "|" made ":" and every "/" made "\"; then the data folder (given a
// trailing backslash) followed by U.
std::string MetaRefreshTarget(std::string_view url, std::string_view dataFolder);

}  // namespace tarn
