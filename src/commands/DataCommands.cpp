// Data and text-file commands (portable part).
#include "commands/DataCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include "platform/Wow64.h"
#include "common/Strings.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "script/ScriptState.h"
#include "platform/Platform.h"
#include "variables/VariableManager.h"

namespace tarn {

// ---- computations ------------------------------------------------------------------------------------

namespace {

// Characters of `s` from 1-based position `index`, at most `count` of them; a
// start before 1 counts from 1, a count below 1 gives nothing.
std::string Copy(const std::string& s, int64_t index, int64_t count) {
  // A count of zero or less gives nothing before the start is checked; Copy("abcdef", 3, 2) gives
  // "cd" and Copy("abcdef", 0, 2) gives "ab".
  if (count <= 0) return std::string();
  if (index < 1) index = 1;
  if (index > static_cast<int64_t>(s.size())) return std::string();
  // substr stops at the string's end, so the huge count passed for the right part just takes the
  // rest.
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(std::min<int64_t>(count, INT64_MAX / 2)));
}

std::optional<int64_t> ReadInt64(const std::string& text) { return ParseInt64(Trim(text)); }

}  // namespace

TParseResult ParseStringSplit(const std::string& source, const std::string& delimiter, int mode, bool trim,
                              bool ignoreCase) {
  // Only the search runs on the lowered copies; the parts are cut from the original source at the
  // positions found, so its letter case is kept.
  const std::string s = ignoreCase ? LocaleLowerCase(source) : source;
  const std::string d = ignoreCase ? LocaleLowerCase(delimiter) : delimiter;
  const int64_t len = static_cast<int64_t>(s.size());
  // p is the 1-based split position: the left part holds p - offset characters and the right part
  // starts at p + skip. A p left at 0 means failure.
  int64_t p = 0, skip = 1, offset = 1;
  switch (mode) {
    case 0: {  // at the first occurrence
      skip = static_cast<int64_t>(d.size());
      size_t f = d.empty() ? std::string::npos : s.find(d);
      // A missing or empty delimiter puts p one past the end, so the whole source goes left.
      // "key=value" with "=" gives p 4, "key" and "value".
      p = f == std::string::npos ? len + 1 : static_cast<int64_t>(f) + 1;
      break;
    }
    case 1: {  // at the last occurrence
      skip = static_cast<int64_t>(d.size());
      size_t f = d.empty() ? std::string::npos : s.rfind(d);
      // Without the delimiter, p 1 and skip 0 give an empty left part and the whole source on the
      // right, the opposite of mode 0.
      if (f == std::string::npos) {
        p = 1;
        skip = 0;
      } else {
        p = static_cast<int64_t>(f) + 1;
      }
      break;
    }
    case 2:  // after N characters from the left
      if (auto n = ParseInt32(Trim(d))) {
        // The left part takes the first n characters and the right part starts at n + 1, so
        // "abcdef" with 2 gives "ab" and "cdef". A non-integer count leaves p at 0.
        offset = 0;
        p = *n;
        // A count of 0 would leave p at 0, which reads as failure. It is remapped so that the left
        // part is empty and Copy from 0 gives the whole source.
        if (*n == 0) {
          p = 1;
          offset = 1;
          skip = -1;
        }
      }
      break;
    case 3:  // before N characters from the right
      if (auto n = ParseInt32(Trim(d))) {
        offset = 0;
        // "abcdef" with 2 gives p 4, so "abcd" and "ef". A count equal to the length makes p 0,
        // and both parts come back empty.
        p = len - *n;
      }
      break;
    default:
      break;
  }
  TParseResult r;
  // Reached for an unknown mode, a non-integer count, or a mode-3 count equal to the length.
  if (p == 0) return r;
  r.left = Copy(source, 1, p - offset);
  r.right = Copy(source, p + skip, std::numeric_limits<int64_t>::max());
  if (trim) {
    r.left = Trim(r.left);
    r.right = Trim(r.right);
  }
  return r;
}

std::string ReplaceText(const std::string& value, const std::string& find, const std::string& replacement,
                        bool ignoreCase, bool replaceAll) {
  // An empty value or find text, or a find text longer than the value, returns the value
  // unchanged.
  if (value.empty() || find.empty() || find.size() > value.size()) return value;
  // Positions found in the upper-cased copies are used to copy from the original value, so text
  // between matches keeps its case.
  const std::string hay = ignoreCase ? LocaleUpperCase(value) : value;
  const std::string needle = ignoreCase ? LocaleUpperCase(find) : find;
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t f = hay.find(needle, pos);
    if (f == std::string::npos) break;
    out.append(value, pos, f - pos);
    out += replacement;
    // The search resumes after the match, so inserted text is never searched again: replacing "a"
    // by "aa" in "aa" with replaceAll gives "aaaa".
    pos = f + needle.size();
    if (!replaceAll) break;
  }
  out.append(value, pos, std::string::npos);
  return out;
}

namespace {

// The colon counts so that "C:name" splits after the drive. Gives npos when the path has neither
// separator.
size_t LastNameSeparator(const std::string& path) {  // last '\' or ':'
  size_t p = path.find_last_of("\\:");
  return p;
}

std::string FileNameOf(const std::string& path) {
  size_t p = LastNameSeparator(path);
  // "C:\a\b.txt" gives "b.txt"; a path with no separator is its own file name.
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string FolderOf(const std::string& path) {  // up to and including the last '\' or ':'
  size_t p = LastNameSeparator(path);
  // "C:\a\b.txt" gives "C:\a\"; with no separator the result is empty.
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string WithBackslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

std::string DriveOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  // A UNC path gives "\\server\share", the text before the backslash after the share name, or the
  // whole path when none follows.
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    size_t server = path.find('\\', 2);
    // No server name, or no share name, gives no drive.
    if (server == std::string::npos || server == 2) return std::string();
    size_t share = path.find('\\', server + 1);
    if (share == server + 1) return std::string();
    return path.substr(0, share);
  }
  return std::string();
}

}  // namespace

std::string ExtractPathPart(const std::string& path, int mode) {
  switch (mode) {
    case 0:
      return FileNameOf(path);
    case 1: {
      std::string name = FileNameOf(path);
      // Only the last dot counts, so "a.tar.gz" gives "a.tar" here and "gz" in mode 2. The name
      // ".profile" gives the empty text in mode 1.
      size_t dot = name.rfind('.');
      return dot == std::string::npos ? name : name.substr(0, dot);
    }
    case 2: {
      std::string name = FileNameOf(path);
      size_t dot = name.rfind('.');
      return dot == std::string::npos ? std::string() : name.substr(dot + 1);
    }
    case 3:
      return WithBackslash(FolderOf(path));
    case 4: {
      // Trailing backslashes are stripped so that FolderOf finds the one before: "C:\a\b\c.txt"
      // gives "C:\a\b", then "C:\a\".
      std::string folder = FolderOf(path);
      while (!folder.empty() && folder.back() == '\\') folder.pop_back();
      return WithBackslash(FolderOf(folder));
    }
    case 5:
      // Gives "C:\" or "\\server\share\". Other paths give the empty text, since WithBackslash
      // leaves an empty text empty.
      return WithBackslash(DriveOf(path));
    case 6: {
      std::string out;
      for (size_t i = 0; i < path.size(); ++i) {
        out += path[i];
        // Each adjacent pair of backslashes becomes one. A run of three becomes two, and the
        // leading pair of a UNC path also collapses.
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ++i;
      }
      return out;
    }
    default:
      return path;
  }
}

// Arithmetic wraps as two's complement (the results a 64-bit machine gives),
// never undefined behaviour:
//  - MIN / -1 is MIN and MIN mod -1 is 0; division or remainder by 0 is a failure;
//  - shifts by a count outside 0 to 63 (negative included) give 0;
//  - the generator computes in 32 bits and wraps.
std::string MathematicsResult(const std::string& a, const std::string& b, const std::string& opText,
                              TRandomState& rng) {
  auto op = ParseInt32(Trim(opText));
  if (!op) return std::string();
  // Code 11 takes no integer operand: it gives the first byte of a as 0 to 255, so "A" gives 65.
  if (*op == 11) return a.empty() ? std::string() : IntToStr(static_cast<unsigned char>(a[0]));
  auto av = ReadInt64(a);
  if (!av) return std::string();
  int64_t bv = 0;
  // Only codes 0 to 9 and 13 read b; for the others its text may be anything.
  if ((*op >= 0 && *op <= 9) || *op == 13) {
    auto r = ReadInt64(b);
    if (!r) return std::string();
    bv = *r;
  }
  const int64_t A = *av, B = bv;
  // Wrapping operations run on unsigned copies, whose overflow is defined, and num reads the bits
  // back as signed.
  const uint64_t ua = static_cast<uint64_t>(A), ub = static_cast<uint64_t>(B);
  auto num = [](uint64_t v) { return IntToStr(static_cast<int64_t>(v)); };
  switch (*op) {
    case 0: return num(ua + ub);
    case 1: return num(ua - ub);
    case 2: return num(ua * ub);
    case 3:
      if (B == 0) return std::string();
      // Division by -1 is the wrapped negation, so MIN gives MIN. Other quotients truncate toward
      // zero, so -7 / 2 gives -3.
      if (B == -1) return num(0 - ua);
      return IntToStr(A / B);
    case 4:
      if (B == 0) return std::string();
      // Remainders take the dividend's sign, so -7 mod 2 gives -1.
      if (B == -1) return "0";
      return IntToStr(A % B);
    case 5: return num(ua & ub);
    case 6: return num(ua | ub);
    case 7: return num(ua ^ ub);
    case 8: return (B < 0 || B > 63) ? std::string("0") : num(ua << B);
    // The unsigned shift is logical: -1 shifted right by 60 gives 15.
    case 9: return (B < 0 || B > 63) ? std::string("0") : num(ua >> B);
    case 10: return num(~ua);
    case 12: return std::string(1, static_cast<char>(ua & 0xFF));
    case 13:
      // Until code 13 runs, the multiplier and increment are 0, so code 15 always produces 0.
      rng.multiplier = static_cast<int32_t>(static_cast<uint32_t>(ua));
      rng.increment = static_cast<int32_t>(static_cast<uint32_t>(ub));
      return num(ua + ub);
    case 14:
      // Only the low 32 bits are kept, read as signed, so 4294967297 gives 1.
      rng.state = static_cast<int32_t>(static_cast<uint32_t>(ua));
      return IntToStr(rng.state);
    case 15: {
      // The next value is multiplier * state + increment modulo 2^32, read as signed. The state
      // kept is that value mod 32767, which can be negative.
      uint32_t x32 = static_cast<uint32_t>(rng.multiplier) * static_cast<uint32_t>(rng.state) +
                     static_cast<uint32_t>(rng.increment);
      int32_t x = static_cast<int32_t>(x32);
      rng.state = x % 32767;
      // A zero modulus fails after the state has already advanced.
      if (A == 0) return std::string();
      return IntToStr(static_cast<int64_t>(x) % A);
    }
    default:
      return std::string();
  }
}

TRandomState& RandomState() {
  // A single instance shared by every Mathematics call in the process; ResetDataCommandState zeros
  // it.
  static TRandomState state;
  return state;
}

// ---- the open reading file of "Read from Text File" ------------------------------------------------

namespace {

// The one file that Read from Text File keeps open between calls, with the path it was opened
// under.
struct TReadingFile {
  std::string path;
  std::unique_ptr<TLineReader> reader;
  void Forget() {
    reader.reset();
    path.clear();
  }
};

TReadingFile& ReadingFile() {
  static TReadingFile file;
  return file;
}

}  // namespace

void CloseOpenTextFile() { ReadingFile().Forget(); }

void ResetDataCommandState() {
  CloseOpenTextFile();
  RandomState() = TRandomState();
}

// ---- commands ---------------------------------------------------------------------------------------------

namespace {

// A variable-name parameter taken by reference: a name between dollar signs or a bare name.
std::string ByReference(const std::string& raw) {
  // When ReferenceName yields the empty text, the raw parameter itself is the name.
  std::string name = TVariableManager::ReferenceName(raw);
  return name.empty() ? raw : name;
}

void SetVariable(TCommandContext& c) {
  std::string nameParam = c.Raw(1);
  bool persist = false;
  // Everything from the marker on is cut off the name. Only the exact text TRUE after it, in
  // capitals, persists the variable.
  size_t marker = nameParam.find(kPersistenceMarker);
  if (marker != std::string::npos) {
    persist = nameParam.substr(marker + std::char_traits<char>::length(kPersistenceMarker)) == "TRUE";
    nameParam.erase(marker);
  }
  std::string name = ByReference(nameParam);
  std::string value = c.Localized(2, 1);
  c.StoreResultNamed(name, value);
  if (name.empty()) return;
  if (persist) PersistedVariables().Add(name);
  if (SameText(name, "PROGRESS") || SameText(name, "PROGRESSTEXT")) {
    TVariableManager& v = c.Vars();
    // Either name reads PROGRESS, so PROGRESSTEXT can be set only while PROGRESS holds an integer.
    std::string progress = v.GetVariable("PROGRESS");
    auto position = ParseInt32(Trim(progress));
    if (!position) c.Fail("The progress value PROGRESS is not an integer: \"" + progress + "\"");
    // The position is clamped, so 150 shows as 100 and -5 as 0.
    int pos = std::clamp(*position, 0, 100);
    if (IUserInterface* ui = Platform().ui) ui->RefreshProgress(v.GetVariable("PROGRESSTEXT"), pos);
  }
}

void LocalizationVariable(TCommandContext& c) {
  std::string name = ByReference(c.Raw(1));
  if (name.empty()) return;
  TVariableManager& v = c.Vars();
  std::string once = c.Text(2);
  std::string translated = LocalizeText(once, "PELLAMAR$" + name + "$PELLAMAR", 1);
  // Only text the localization changed is expanded again; unchanged text is stored as given.
  std::string value = translated == once ? once : v.ExpandParameter(translated);
  c.StoreResultNamed(name, value);
}

void ParseString(TCommandContext& c) {
  // Parameters 3 and 4 receive the left and right parts, 5 is the mode, and 6 and 7 select
  // trimming and ignoring case.
  std::string source = c.Path(1);
  std::string delimiter = c.Path(2);
  int mode = c.Int(5);
  TParseResult r = ParseStringSplit(source, delimiter, mode, c.Flag(6), c.Flag(7));
  c.StoreResult(3, r.left);
  c.StoreResult(4, r.right);
}

void ReplaceString(TCommandContext& c) {
  std::string name = ByReference(c.Raw(1));
  std::string value = c.Vars().GetVariable(name);
  std::string find = TextToNewlineMarker(c.Text(2));
  std::string replacement = TextToNewlineMarker(c.Text(3));
  c.StoreResultNamed(name, ReplaceText(value, find, replacement, c.Flag(4), c.Flag(5)));
}

void ConvertCase(TCommandContext& c) {
  std::string name = c.Raw(1);
  TVariableManager& v = c.Vars();
  // Unlike Replace String, the name is used raw, and the value is path-expanded before its case
  // changes.
  std::string value = v.ExpandPath(v.GetVariable(name));
  c.StoreResultNamed(name, c.Flag(2) ? LocaleUpperCase(value) : LocaleLowerCase(value));
}

void ExtractPath(TCommandContext& c) {
  std::string name = c.Raw(1);
  int mode = c.Int(2);
  TVariableManager& v = c.Vars();
  c.StoreResultNamed(name, ExtractPathPart(v.ExpandPath(v.GetVariable(name)), mode));
}

void Mathematics(TCommandContext& c) {
  std::string result = MathematicsResult(c.Text(1), c.Text(2), c.Text(3), RandomState());
  c.StoreResult(4, result);
}

void ReadFromTextFile(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string path = c.Path(1);
  bool readAll = path.rfind(kReadAllPrefix, 0) == 0;
  if (readAll) path.erase(0, std::char_traits<char>::length(kReadAllPrefix));
  TReadingFile& file = ReadingFile();
  // The same path, compared without case, continues after the last line read. Any other path
  // closes the old file first.
  if (!file.reader || !SameText(file.path, path)) {
    file.Forget();
    auto reader = TextFileSystem().OpenRead(path);
    if (!reader) {
      // A file that cannot be opened reports end of file and leaves parameter 2 untouched.
      c.StoreResult(3, "TRUE");
      return;
    }
    file.reader = std::make_unique<TLineReader>(std::move(reader));
    file.path = path;
  }
  if (!file.reader->AtEnd()) {
    std::string text = file.reader->ReadLine();
    // With the prefix, all remaining lines are joined by kNewlineMarker into one value.
    if (readAll)
      while (!file.reader->AtEnd()) text += kNewlineMarker + file.reader->ReadLine();
    c.StoreResult(2, text);
  }
  bool end = file.reader->AtEnd();
  // Reaching the end closes the file, so the next call on that path starts from the first line
  // again.
  if (end) file.Forget();
  c.StoreResult(3, BoolText(end));
}

void WriteToTextFile(TCommandContext& c) {
  TRedirectionOff redirection;
  std::string path = c.Path(1);
  std::string text = c.Text(2);
  bool atTop = IsTrue(c.Text(3));
  TReadingFile& file = ReadingFile();
  // The reader on this file is dropped, so a later read starts over and sees the new content.
  if (file.reader && SameText(file.path, path)) file.Forget();
  ITextFileSystem& files = TextFileSystem();
  // Several setups appending to one log file must not lose each other's lines.
  std::shared_ptr<void> hold = files.HoldForUpdate(path);
  std::string data;
  ITextFileSystem::TLoad load = files.Load(path, &data);
  // A file that exists but cannot be read is left alone: rewriting it would
  // replace its content by the one new line.
  if (load == ITextFileSystem::TLoad::Unreadable) return;
  std::vector<std::string> lines;
  // A missing file starts with no lines and is created holding only the new line.
  if (load == ITextFileSystem::TLoad::Loaded) lines = SplitLines(data);
  if (atTop)
    lines.insert(lines.begin(), text);
  else
    lines.push_back(text);
  std::string out;
  // Every line, the last included, ends in CR LF, whatever line breaks the file had.
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  files.Replace(path, out);
}

}  // namespace

void RegisterDataCommands(TCommandTable& t) {
  AddExitCleanup(CloseOpenTextFile);
  DescribeSystemCommands(t);
  t.Attach(kSetVariableCommand, SetVariable);
  t.Attach(kLocalizationVariableCommand, LocalizationVariable);
  t.Attach(kParseStringCommand, ParseString);
  t.Attach(kReplaceStringCommand, ReplaceString);
  t.Attach(kConvertCaseCommand, ConvertCase);
  t.Attach(kExtractPathCommand, ExtractPath);
  t.Attach(kMathematicsCommand, Mathematics);
  t.Attach(kReadFromTextFileCommand, ReadFromTextFile);
  t.Attach(kWriteToTextFileCommand, WriteToTextFile);
}

}  // namespace tarn
