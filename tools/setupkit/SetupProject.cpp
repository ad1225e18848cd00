/*
 * Reads a setup project (a [setup] section of settings and a [script] section of command lines)
 * into a SetupProject and writes it out as the engine's stub data. It can also rebuild a project
 * from parsed stub data and print it back as project text. ParseLine splits each line into a name,
 * values and attributes, and ParseProject files the result into the project. CompleteProject must
 * run before WriteStubData, because WriteStubData refuses any script line whose id is not a braced
 * GUID. Errors are ProjectError values carrying the project line, or 0 when no single line is at
 * fault.
 */
#include "SetupProject.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "common/Strings.h"
#include "script/StubData.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"

namespace tarn {

namespace {

// One project line: the name before ':' or ';', the comma-separated values after ':', and the
// key=value attributes after ';'. hasColon tells "Cmd" (no group) apart from "Cmd:" (a group with
// no values).
struct ParsedLine {
  std::string name;
  bool hasColon = false;
  std::vector<std::string> values;
  std::vector<std::pair<std::string, std::string>> attrs;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a line. For example, `Set: X, "a, b" ; id=G, disabled` gives the name "Set", the values
// {"X", "a, b"} and the attributes {("id","G"), ("disabled","")}; attribute keys are lower-cased,
// but names and values keep their case.
ParsedLine ParseLine(const std::string& s, int lineNo) {
  ParsedLine r;
  size_t i = 0;
  while (i < s.size() && s[i] != ':' && s[i] != ';') ++i;
  r.name = Trim(s.substr(0, i));
  if (r.name.empty()) throw ProjectError(lineNo, "a line needs a name before ':'");
  if (r.name.find('"') != std::string::npos) throw ProjectError(lineNo, "a name cannot contain '\"'");
  if (i < s.size() && s[i] == ':') {
    r.hasColon = true;
    ++i;
    // Looks past blanks without moving i: when nothing or only ';' follows the colon, the line has
    // a group with no values, so "Cmd:" yields zero values rather than one empty value, while
    // "Cmd: ," yields two empty values.
    size_t probe = i;
    while (probe < s.size() && IsBlank(s[probe])) ++probe;
    if (probe < s.size() && s[probe] != ';') {
      for (;;) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        std::string v;
        if (i < s.size() && s[i] == '"') {
          ++i;
          for (;;) {
            if (i >= s.size()) throw ProjectError(lineNo, "unterminated quoted value");
            if (s[i] == '"') {
              // Inside quotes a doubled quote stands for one literal quote, so "a""b" reads as
              // a"b.
              if (i + 1 < s.size() && s[i + 1] == '"') {
                v += '"';
                i += 2;
                continue;
              }
              ++i;
              break;
            }
            v += s[i++];
          }
          while (i < s.size() && IsBlank(s[i])) ++i;
          // After the closing quote only blanks may come before ',', ';' or the end of the line.
          if (i < s.size() && s[i] != ',' && s[i] != ';')
            throw ProjectError(lineNo, "text after a quoted value (expected ',' or ';')");
        } else {
          // A bare value runs to the next ',' or ';', so it can never hold either; a value that
          // needs them must be quoted.
          size_t b = i;
          while (i < s.size() && s[i] != ',' && s[i] != ';') ++i;
          v = Trim(s.substr(b, i - b));
          if (v.find('"') != std::string::npos)
            throw ProjectError(lineNo, "a bare value cannot contain '\"': quote the whole value");
        }
        r.values.push_back(std::move(v));
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        break;
      }
    } else {
      // Resets i to the first non-blank, so the ';' test below still finds the attributes of a
      // "Cmd: ;..." line.
      i = probe;
    }
  }
  if (i < s.size() && s[i] == ';') {
    ++i;
    std::string rest = s.substr(i);
    size_t b = 0;
    // The `<=` lets the last piece be taken when there is no comma after it; empty pieces are
    // skipped, so stray or trailing commas are harmless. Attribute values cannot hold a comma,
    // because the split ignores quotes.
    while (b <= rest.size()) {
      size_t e = rest.find(',', b);
      if (e == std::string::npos) e = rest.size();
      std::string a = Trim(rest.substr(b, e - b));
      if (!a.empty()) {
        size_t eq = a.find('=');
        if (eq == std::string::npos)
          r.attrs.emplace_back(LowerCase(a), "");
        else
          r.attrs.emplace_back(LowerCase(Trim(a.substr(0, eq))), Trim(a.substr(eq + 1)));
      }
      b = e + 1;
    }
  }
  return r;
}

// Writes a value so that ParseLine reads it back unchanged. A value stays bare only when it is
// non-empty, has no blank at either end and holds no ',', '"', ';' or control character. Otherwise
// it is quoted with inner quotes doubled: `say "hi"` becomes `"say ""hi"""` and an empty value
// becomes `""`.
std::string Quote(const std::string& v) {
  bool bare = !v.empty() && !IsBlank(v.front()) && !IsBlank(v.back());
  for (char c : v)
    if (c == ',' || c == '"' || c == ';' || static_cast<unsigned char>(c) < ' ') bare = false;
  if (bare) return v;
  std::string q = "\"";
  for (char c : v) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

// Requires a colon and exactly n values; a name given without a colon fails even though its value
// list is empty.
void Expect(const ParsedLine& l, size_t n, int lineNo) {
  if (!l.hasColon || l.values.size() != n)
    throw ProjectError(lineNo, "'" + l.name + "' takes " + std::to_string(n) + " value" + (n == 1 ? "" : "s"));
}

// The byte loop xors and multiplies from the given seed; the xor-shift and multiply steps after it
// spread every input bit over the whole 64-bit result.
uint64_t Fnv(const std::string& s, uint64_t h) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Stub data is one value per CRLF line, with "$" closing each list. A value holding a line break
// would read back as two lines, and "$" inside a list would end that list early. Single values
// (inList false) may be "$".
void CheckStorable(const std::string& v, const char* what, bool inList) {
  if (v.find('\r') != std::string::npos || v.find('\n') != std::string::npos)
    throw ProjectError(0, std::string(what) + " cannot contain a line break: \"" + v + "\"");
  if (inList && v == "$") throw ProjectError(0, std::string(what) + " cannot be \"$\" (it would end its list)");
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits.
bool IsBracedGuid(const std::string& s) {
  // 38 characters: '{', then groups of 8, 4, 4, 4 and 12 hex digits separated by dashes at
  // positions 9, 14, 19 and 24, then '}'. Hex digits of either case pass.
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash != (s[i] == '-') || (!dash && !std::isxdigit(static_cast<unsigned char>(s[i])))) return false;
  }
  return true;
}

// Why `name` cannot be the base name of the setup files on Windows; empty when it can.
std::string FileNameDefect(const std::string& name) {
  // A name made only of blanks counts as empty. The device test uses the part before the first
  // dot, trimmed and upper-cased, so "con.txt" and "Lpt3" are refused while "COM0" and "CONSOLE"
  // pass.
  if (Trim(name).empty()) return "is empty";
  if (name == "." || name == "..") return "is not a file name";
  for (char c : name) {
    if (c == '/' || c == '\\') return "holds a folder separator (/ or \\)";
    if (static_cast<unsigned char>(c) < ' ' || std::strchr("<>:\"|?*", c))
      return "holds a character Windows forbids in file names (<>:\"|?* or a control character)";
  }
  std::string device = UpperCase(Trim(name.substr(0, name.find('.'))));
  static const std::set<std::string> kDevices = {"CON", "PRN", "AUX", "NUL"};
  bool numbered = device.size() == 4 && (device.rfind("COM", 0) == 0 || device.rfind("LPT", 0) == 0) &&
                  device[3] >= '1' && device[3] <= '9';
  if (kDevices.count(device) || numbered) return "is a device name on Windows";
  return std::string();
}

}  // namespace

// Derives a GUID-shaped string from a name, so the same name always gives the same result. The
// first hash gives 32+16+16 bits, and the second, seeded with the first, gives the top 16 and the
// low 48 bits. The upper-case format is 38 characters long, fits buf[40] and passes IsBracedGuid.
std::string NameGuid(const std::string& name) {
  uint64_t a = Fnv(name, 0xcbf29ce484222325ULL), b = Fnv(name, 0x84222325cbf29ce4ULL ^ a);
  char buf[40];
  snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
           unsigned(a & 0xFFFF), unsigned(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return buf;
}

// Only blank lines and '#' comments may come before the first section header. DefaultLanguage
// starts as "English", so a project that never sets it keeps that value.
SetupProject ParseProject(const std::string& text) {
  SetupProject p;
  p.DefaultLanguage = "English";
  bool inScript = false, sawSection = false;
  std::vector<std::string> lines = SplitLines(text);
  std::set<std::string> seenSingles;
  for (size_t n = 0; n < lines.size(); ++n) {
    int lineNo = static_cast<int>(n + 1);
    std::string t = Trim(lines[n]);
    if (t.empty() || t[0] == '#') continue;
    // Section headers must match exactly, in lower case, after trimming; ParseLine still gets the
    // untrimmed line and trims the parts itself.
    if (t == "[setup]") { inScript = false; sawSection = true; continue; }
    if (t == "[script]") { inScript = true; sawSection = true; continue; }
    if (!sawSection) throw ProjectError(lineNo, "expected [setup] or [script] first");
    ParsedLine l = ParseLine(lines[n], lineNo);
    // Script commands keep their case as written, while id and header are upper-cased. "disabled"
    // sets the flag to "C", and attributes apply in order, so a later flag= overrides it.
    if (inScript) {
      ScriptLine s;
      s.Command = l.name;
      s.HasGroup = l.hasColon;
      s.Params = l.values;
      s.SourceLine = lineNo;
      for (auto& [k, v] : l.attrs) {
        if (k == "id") s.Id = UpperCase(v);
        else if (k == "disabled") s.Flag = "C";
        else if (k == "flag") s.Flag = v;
        else if (k == "media") s.Media = v;
        else if (k == "header") s.Header = UpperCase(v);
        else throw ProjectError(lineNo, "unknown attribute '" + k + "'");
      }
      p.Lines.push_back(std::move(s));
      continue;
    }
    if (!l.attrs.empty()) throw ProjectError(lineNo, "attributes belong to script lines");
    std::string key = LowerCase(l.name);
    // Settings are matched in lower case, and each of these single settings may appear at most
    // once (seenSingles).
    std::map<std::string, std::string*> singles = {
        {"product", &p.ProductGuid}, {"title", &p.Title}, {"company", &p.Company}, {"contact", &p.Contact},
        {"helplink", &p.HelpLink}, {"updateinfo", &p.UpdateInfo}, {"comments", &p.Comments},
        {"version", &p.Version}, {"revision", &p.RevisionGuid}, {"buildmode", &p.BuildMode},
        {"languagedialog", &p.LanguageDialog}, {"defaultlanguage", &p.DefaultLanguage}, {"output", &p.Output},
        {"package", &p.Package}, {"packagecode", &p.PackageCode}, {"patch", &p.Patch}, {"support", &p.Support},
        {"languagefile", &p.LanguageFile}};
    if (auto it = singles.find(key); it != singles.end()) {
      Expect(l, 1, lineNo);
      if (!seenSingles.insert(key).second) throw ProjectError(lineNo, "'" + key + "' is given twice");
      // The output name becomes the base name of the .exe, .res and .msi files, so it must be a
      // legal Windows file name.
      if (key == "output") {
        std::string defect = FileNameDefect(l.values[0]);
        if (!defect.empty())
          throw ProjectError(lineNo, "'output' must be a plain file name (the base name of the setup files): \"" +
                                         l.values[0] + "\" " + defect);
      }
      *it->second = l.values[0];
    } else if (key == "plugin") {
      Expect(l, 1, lineNo);
      p.Plugins.push_back(l.values[0]);
    } else if (key == "form") {
      Expect(l, 1, lineNo);
      p.Forms.push_back(l.values[0]);
    } else if (key == "copy") {
      Expect(l, 1, lineNo);
      p.Copies.push_back({l.values[0], lineNo});
    } else if (key == "webpassword" || key == "component" || key == "compilervar") {
      Expect(l, 2, lineNo);
      auto& list = key == "webpassword" ? p.WebPasswords : key == "component" ? p.Components : p.CompilerVars;
      list.emplace_back(l.values[0], l.values[1]);
    } else if (key == "componentcondition") {
      Expect(l, 2, lineNo);
      // Single quotes are refused here, while double quotes are allowed.
      if (l.values[1].find('\'') != std::string::npos)
        throw ProjectError(lineNo, "a component condition cannot hold a single quote (use double quotes)");
      p.ComponentConditions.emplace_back(l.values[0], l.values[1]);
    } else if (key == "webblock") {
      if (l.values.size() != 2 && l.values.size() != 3)
        throw ProjectError(lineNo, "webblock needs a block name, a folder and optionally a password");
      const std::string& name = l.values[0];
      // The third value, when given, is the block's password; a missing one is stored as empty.
      if (name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        throw ProjectError(lineNo, "a web block name must be a legal file name");
      p.WebBlocks.push_back({name, l.values[1], l.values.size() == 3 ? l.values[2] : std::string(), lineNo});
    } else if (key == "mediafile") {
      Expect(l, 3, lineNo);
      p.MediaFiles.push_back({l.values[0], l.values[1], l.values[2]});
    } else {
      throw ProjectError(lineNo, "unknown setting '" + l.name + "'");
    }
  }
  return p;
}

// Fills defaults deterministically, so packing the same project twice gives the same GUIDs. The
// product GUID follows from the title, and the revision from the product GUID and version, so
// changing the version changes the revision.
void CompleteProject(SetupProject& p) {
  if (p.ProductGuid.empty()) p.ProductGuid = NameGuid("product:" + p.Title);
  if (p.RevisionGuid.empty()) p.RevisionGuid = NameGuid("revision:" + p.ProductGuid + ":" + p.Version);
  if (p.Components.empty()) p.Components.emplace_back("VOXL-PREDEF-COMPONENT", "0");
  std::map<std::string, int> occurrences;
  std::set<std::string> used;
  for (auto& l : p.Lines)
    if (!l.Id.empty()) used.insert(l.Id);
  // Explicit ids are reserved first. Each other line is hashed from its content (command, 0x1f,
  // ':' when it has a group, and each parameter followed by 0x1e) plus a per-content counter. For
  // example, two bare "End" lines hash "End\x1f#0" and "End\x1f#1". On a clash with a used id, the
  // counter keeps rising until the id is unused.
  for (auto& l : p.Lines) {
    if (!l.Id.empty()) continue;
    std::string content = l.Command + (l.HasGroup ? "\x1f:" : "\x1f");
    for (auto& v : l.Params) content += v + "\x1e";
    int k = occurrences[content]++;
    std::string id;
    do {
      id = NameGuid(content + "#" + std::to_string(k++));
    } while (used.count(id));
    used.insert(id);
    l.Id = id;
  }
}

// Builds the stub data as CRLF lines in a fixed sequence of single values and "$"-terminated
// lists. ParseStubData reads the same sequence, so moving, adding or removing any entry changes
// what every later field reads.
std::string WriteStubData(const SetupProject& p) {
  std::string out;
  auto line = [&](const std::string& s, const char* what, bool inList) {
    CheckStorable(s, what, inList);
    out += s;
    out += "\r\n";
  };
  auto end = [&] { out += "$\r\n"; };
  std::map<std::string, int> ids;  // upper-cased id -> its project line
  for (auto& l : p.Lines) {
    // Each id must be present, a braced GUID, and unique when compared in upper case; ids maps
    // each one to its project line for the messages below.
    if (l.Id.empty()) throw ProjectError(l.SourceLine, "script line without an id");
    if (!IsBracedGuid(l.Id))
      throw ProjectError(l.SourceLine, "line id " + l.Id + " is not a GUID in braces ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
    if (!ids.emplace(UpperCase(l.Id), l.SourceLine).second)
      throw ProjectError(l.SourceLine, "duplicate line id " + l.Id);
  }
  // The engine finds a line's parameters at the first occurrence of its id in
  // the parameter list: a parameter equal to an id would hand that line the
  // parameters that follow it.
  for (auto& l : p.Lines)
    for (auto& v : l.Params)
      if (auto it = ids.find(UpperCase(v)); it != ids.end())
        throw ProjectError(l.SourceLine, "parameter \"" + v + "\" equals the id of the script line at line " +
                                             std::to_string(it->second) +
                                             " (the engine would take that line's parameters from here)");
  for (auto& l : p.Lines) line(l.Command, "a command name", true);
  end();
  for (auto& l : p.Lines) line(l.Id, "a line id", true);
  end();
  // Only lines with a group appear in the parameter list, each as its id followed by its
  // parameters. A "$" parameter is written as "$DOLLAR$" so that it does not close the list. A
  // group with no parameters still writes its id, and that is how ProjectFromStub recovers
  // HasGroup.
  for (auto& l : p.Lines) {
    if (!l.HasGroup) continue;
    line(l.Id, "a line id", true);
    for (auto& v : l.Params) line(v == "$" ? "$DOLLAR$" : v, "a parameter", false);
  }
  end();
  // One flag per script line, and enabled lines write an empty line, so the flags stay aligned by
  // index with the commands and ids.
  for (auto& l : p.Lines) line(l.Flag, "a disabled flag", true);
  end();
  line(p.ProductGuid, "the product GUID", false);
  line(p.Title, "the title", false);
  for (auto& v : p.Plugins) line(v, "a plug-in command", true);
  end();
  // Six single registration lines, followed by the web block and password pairs as one list.
  for (const std::string* s : {&p.Company, &p.Contact, &p.HelpLink, &p.UpdateInfo, &p.Comments, &p.Version})
    line(*s, "a registration line", false);
  for (auto& [a, b] : p.WebPasswords) line(a, "a web media block", true), line(b, "a password", true);
  end();
  for (auto& l : p.Lines) line(l.Media, "a media block", true);
  end();
  // The build mode must parse as a 32-bit integer after trimming, but it is written as given.
  if (!ParseInt32(Trim(p.BuildMode))) throw ProjectError(0, "buildmode must be a number");
  line(p.BuildMode, "the build mode", false);
  for (auto& [a, b] : p.Components) line(a, "a component name", true), line(b, "a component size", true);
  end();
  line(p.RevisionGuid, "the revision GUID", false);
  for (auto& m : p.MediaFiles)
    for (auto& v : m) line(v, "a media file entry", true);
  end();
  line(p.LanguageDialog, "the language dialog flag", false);
  line(p.DefaultLanguage, "the default language", false);
  // Each header is paired with the 0-based index of its script line; lines without a header are
  // left out.
  for (size_t i = 0; i < p.Lines.size(); ++i) {
    if (p.Lines[i].Header.empty()) continue;
    line(p.Lines[i].Header, "a command header", true);
    line(std::to_string(i), "a line index", true);
  }
  end();
  for (auto& [a, b] : p.CompilerVars) line(a, "a compiler variable", true), line(b, "a compiler value", true);
  end();
  return out;
}

// Checks only minimum counts: extra parameters pass. Disabled lines, plug-in commands, commands
// missing from the catalog and commands whose descriptor gives a negative count are skipped.
void CheckParameterCounts(const SetupProject& p) {
  TCommandTable catalog;
  DescribeAllCommands(catalog);
  for (const ScriptLine& l : p.Lines) {
    if (l.Flag == "C") continue;
    if (std::find(p.Plugins.begin(), p.Plugins.end(), l.Command) != p.Plugins.end()) continue;
    const TCommandInfo* info = catalog.Find(l.Command);
    if (!info || info->descriptor.parameters < 0) continue;
    const size_t need = static_cast<size_t>(info->descriptor.parameters);
    if (l.Params.size() >= need) continue;
    throw ProjectError(l.SourceLine, "\"" + l.Command + "\" needs " + std::to_string(need) + " parameter" +
                                         (need == 1 ? "" : "s") + ", this line gives " +
                                         std::to_string(l.Params.size()) + " (" + info->descriptor.meaning + ")");
  }
}

void CheckAuthoringInputs(const SetupProject& p) {
  if (p.Package.empty() && p.Patch.empty())
    throw ProjectError(0, "the project names no installer package ('package:') and no patch ('patch:'): "
                          "its setup would always end with exit code 16");
}

// Rebuilds a project from parsed stub data. Paths, forms, copies and other settings absent from
// the stub data stay at their defaults. In the pair and triple lists, an incomplete trailing group
// is dropped.
SetupProject ProjectFromStub(const TStubData& d) {
  SetupProject p;
  p.ProductGuid = d.ProductGuid;
  p.Title = d.Title;
  p.Company = d.Company;
  p.Contact = d.Contact;
  p.HelpLink = d.HelpLink;
  p.UpdateInfo = d.UpdateInfoLink;
  p.Comments = d.Comments;
  p.Version = d.Version;
  p.RevisionGuid = d.RevisionGuid;
  p.BuildMode = std::to_string(d.BuildMode);
  p.LanguageDialog = d.LanguageDialog ? "TRUE" : "FALSE";
  p.DefaultLanguage = d.DefaultLanguage;
  p.Plugins = d.PluginList.Items();
  auto pairs = [](const TStringList& l, std::vector<std::pair<std::string, std::string>>& out) {
    for (size_t i = 0; i + 1 < l.Count(); i += 2) out.emplace_back(l[i], l[i + 1]);
  };
  pairs(d.WebPasswordList, p.WebPasswords);
  pairs(d.ComponentSizeList, p.Components);
  pairs(d.CompilerVarList, p.CompilerVars);
  for (size_t i = 0; i + 2 < d.MediaFileList.Count(); i += 3)
    p.MediaFiles.push_back({d.MediaFileList[i], d.MediaFileList[i + 1], d.MediaFileList[i + 2]});
  for (size_t i = 0; i < d.LineCount(); ++i) {
    ScriptLine s;
    s.Command = d.CommandList[i];
    s.Id = d.CommandIdList.At(static_cast<long long>(i));
    s.Flag = d.DisabledList.At(static_cast<long long>(i));
    s.Media = d.MediaAssignList.At(static_cast<long long>(i));
    s.Header = d.CommandHeader(i);
    // A line's parameters start after the first occurrence of its id and end at the next entry
    // equal to any line id; this is why WriteStubData refuses parameters equal to an id.
    long long g = d.ParameterList.IndexOf(s.Id);
    if (g >= 0) {
      s.HasGroup = true;
      for (size_t k = static_cast<size_t>(g) + 1; k < d.ParameterList.Count(); ++k) {
        if (d.CommandIdList.IndexOf(d.ParameterList[k]) >= 0) break;
        s.Params.push_back(d.ParameterList[k]);
      }
    }
    p.Lines.push_back(std::move(s));
  }
  return p;
}

// Prints a project back as text that ParseProject accepts. Every single setting is written, an
// empty one as `""`, followed by the repeated settings and the [script] lines with their
// attributes. Package, output and the other file settings are not written.
std::string FormatProject(const SetupProject& p) {
  std::string o = "[setup]\n";
  auto kv = [&](const char* k, const std::vector<std::string>& vs) {
    o += k;
    o += ":";
    for (size_t i = 0; i < vs.size(); ++i) o += (i ? ", " : " ") + Quote(vs[i]);
    o += "\n";
  };
  kv("product", {p.ProductGuid});
  kv("revision", {p.RevisionGuid});
  kv("title", {p.Title});
  kv("company", {p.Company});
  kv("contact", {p.Contact});
  kv("helplink", {p.HelpLink});
  kv("updateinfo", {p.UpdateInfo});
  kv("comments", {p.Comments});
  kv("version", {p.Version});
  kv("buildmode", {p.BuildMode});
  kv("languagedialog", {p.LanguageDialog});
  kv("defaultlanguage", {p.DefaultLanguage});
  for (auto& v : p.Plugins) kv("plugin", {v});
  for (auto& [a, b] : p.WebPasswords) kv("webpassword", {a, b});
  for (auto& [a, b] : p.Components) kv("component", {a, b});
  for (auto& m : p.MediaFiles) kv("mediafile", {m[0], m[1], m[2]});
  for (auto& [a, b] : p.CompilerVars) kv("compilervar", {a, b});
  o += "\n[script]\n";
  int depth = 0;
  for (auto& l : p.Lines) {
    // Lines that close or split a block (End, Else, Else If) are indented one level less than the
    // block, and disabled lines never change the depth. For example, If, Set, End are indented by
    // 0, 2 and 0 spaces.
    bool closes = l.Flag != "C" && (l.Command == "End" || l.Command == "Else" || l.Command == "Else If");
    int indent = std::max(0, depth - (closes ? 1 : 0));
    std::string s(static_cast<size_t>(indent) * 2, ' ');
    s += l.Command;
    if (l.HasGroup) {
      s += ":";
      for (size_t i = 0; i < l.Params.size(); ++i) s += (i ? ", " : " ") + Quote(l.Params[i]);
    }
    std::vector<std::string> attrs;
    attrs.push_back("id=" + l.Id);
    if (l.Flag == "C") attrs.push_back("disabled");
    else if (!l.Flag.empty()) attrs.push_back("flag=" + l.Flag);
    if (!l.Media.empty()) attrs.push_back("media=" + l.Media);
    if (!l.Header.empty()) attrs.push_back("header=" + l.Header);
    // Every line carries at least its id, so the attribute part is always present.
    s += "  ;";
    for (size_t i = 0; i < attrs.size(); ++i) s += (i ? ", " : " ") + attrs[i];
    o += s + "\n";
    bool enabled = l.Flag != "C";
    // Only enabled If and Wizard Loop lines open a level, and End never takes depth below 0, so
    // unbalanced scripts still print.
    if (enabled && (l.Command == "If" || l.Command == "Wizard Loop")) ++depth;
    if (enabled && l.Command == "End" && depth > 0) --depth;
  }
  return o;
}

}  // namespace tarn
