// The component state file: writing (full and update forms), reading, and loading it
// into the table.
#include "installer/ComponentTable.h"

#include "common/Strings.h"
#include "platform/TextFiles.h"
#include "platform/Wow64.h"
#include "variables/PersistedVariables.h"
#include "variables/VariableManager.h"

namespace tarn {

// ---- writing the state file -------------------------------------------------------------------------

namespace {

// One line of the file: a line break inside the text would shift every item
// after it, so CR LF, and a lone CR or LF, are written as the newline marker.
std::string FlatLine(std::string_view text) {
  // The loop below catches any CR or LF that TextToNewlineMarker left, so each item stays on
  // exactly one line.
  std::string marked = TextToNewlineMarker(text);
  if (marked.find_first_of("\r\n") == std::string::npos) return marked;
  std::string out;
  for (char ch : marked) {
    if (ch == '\r' || ch == '\n')
      out += kNewlineMarker;
    else
      out += ch;
  }
  return out;
}

void PutLine(std::string& out, std::string_view text) {
  out += FlatLine(text);
  out += "\r\n";
}

// A list entry equal to the list end cannot be stored; it is left out.
void PutList(std::string& out, const std::vector<std::string>& list) {
  // The comparison uses the flattened text because that is what is written; such an entry would
  // end the list early when the file is read.
  for (const auto& entry : list)
    if (FlatLine(entry) != kStateListEnd) PutLine(out, entry);
  // Each list closes with the end marker; the reader counts these markers to find the lists.
  PutLine(out, kStateListEnd);
}

// Order matters to ApplyComponentState: persisted name and value pairs come first, then the
// platform pair, then the override-cache pair that the reader treats as a plain variable.
void PutTrailer(std::string& out, const TStateFileExtras& extras) {
  for (const auto& [name, value] : extras.persisted) {
    PutLine(out, name);
    PutLine(out, value);
  }
  PutLine(out, kPlatformTrailer);
  PutLine(out, extras.platform);
  PutLine(out, kOverrideCacheTrailer);
  PutLine(out, extras.overrideCache);
}

}  // namespace

// Gathers everything written after the lists: three variables, the cache line and the trailer
// values.
TStateFileExtras CurrentStateExtras(const TVariableManager& vars, const TPersistedVariables& persisted,
                                    const std::string& cacheLine) {
  TStateFileExtras x;
  x.targetDir = vars.GetVariable("TARGETDIR");
  x.allUsers = vars.GetVariable("ALLUSERS");
  x.startMenu = vars.GetVariable("STARTMENU");
  x.cacheLine = cacheLine;
  for (const auto& name : persisted.Names()) x.persisted.emplace_back(name, vars.GetVariable(name));
  x.platform = PlatformString();
  x.overrideCache = vars.GetVariable(kOverrideCacheTrailer);
  return x;
}

// Layout: five lists, the sizes as name and value lines, an end marker, three values, the cache
// line, then the trailer.
std::string ComponentStateText(const TComponentTable& table, const TStateFileExtras& extras) {
  std::string out;
  PutList(out, table.Names());
  PutList(out, table.States());
  PutList(out, table.Deleted());
  PutList(out, table.Hidden());
  PutList(out, table.Fixed());
  std::vector<std::string> sizes = table.SizeList();
  for (size_t i = 0; i + 1 < sizes.size(); i += 2) {
    // A pair is dropped as a whole, so names and values stay aligned on reading.
    if (FlatLine(sizes[i]) == kStateListEnd || FlatLine(sizes[i + 1]) == kStateListEnd) continue;
    PutLine(out, sizes[i]);
    PutLine(out, sizes[i + 1]);
  }
  PutLine(out, kStateListEnd);
  PutLine(out, extras.targetDir);
  PutLine(out, extras.allUsers);
  PutLine(out, extras.startMenu);
  PutLine(out, extras.cacheLine);
  PutTrailer(out, extras);
  return out;
}

// Keeps the old text up to the sixth end marker plus four lines (the three values and the cache
// line) and writes a fresh trailer after them.
std::optional<std::string> UpdatedComponentStateText(std::string_view oldText, const TStateFileExtras& extras) {
  std::vector<std::string> lines = SplitLines(oldText);
  size_t ends = 0, i = 0;
  // i ends just past the sixth end marker; for the lines A, END, END, END, END, END, END, t, a, s,
  // c it ends at 7.
  for (; i < lines.size() && ends < 6; ++i)
    if (lines[i] == kStateListEnd) ++ends;
  // i never exceeds lines.size(), so the subtraction cannot wrap; a file with fewer than four
  // lines after the markers yields nullopt.
  if (ends < 6 || lines.size() - i < 4) return std::nullopt;
  std::string out;
  for (size_t k = 0; k < i + 4; ++k) {
    out += lines[k];
    out += "\r\n";
  }
  PutTrailer(out, extras);
  return out;
}

// ---- reading the state file ------------------------------------------------------------------------------

std::optional<TComponentStateFile> ParseComponentState(std::string_view text) {
  std::vector<std::string> lines = SplitLines(text);
  TComponentStateFile f;
  // The order must match ComponentStateText; a file that ends before its sixth end marker is
  // rejected.
  std::vector<std::string>* lists[] = {&f.names, &f.states, &f.deleted, &f.hidden, &f.fixed, &f.sizes};
  size_t i = 0;
  for (auto* list : lists) {
    for (;;) {
      if (i >= lines.size()) return std::nullopt;
      std::string& line = lines[i++];
      if (line == kStateListEnd) break;
      list->push_back(std::move(line));
    }
  }
  // Up to three values are read; the cache line is taken only when all three are present.
  for (int k = 0; k < 3 && i < lines.size(); ++k) f.values.push_back(std::move(lines[i++]));
  if (f.values.size() == 3 && i < lines.size()) f.cacheLine = std::move(lines[i++]);
  // The rest is read in pairs; an odd last line gets an empty value.
  for (; i < lines.size(); i += 2)
    f.pairs.emplace_back(std::move(lines[i]), i + 1 < lines.size() ? std::move(lines[i + 1]) : std::string());
  return f;
}

void ApplyComponentState(const TComponentStateFile& file, TLoadMode mode, bool skipSizes, TComponentTable& table,
                         TVariableManager& vars, TPersistedVariables& persisted, std::string* cachedDataFolder) {
  if (mode == TLoadMode::Normal) {
    // Normal mode appends, so names already in the table can appear twice; SelectedSizeSum counts
    // such a name once.
    table.AppendLoaded(file.names, file.states, file.deleted, file.hidden, file.fixed);
    if (!skipSizes)
      for (size_t i = 0; i < file.sizes.size(); i += 2)
        table.AddSizePair(file.sizes[i], i + 1 < file.sizes.size() ? file.sizes[i + 1] : std::string());
  } else {
    for (size_t i = 0; i < file.names.size() && i < file.states.size(); ++i) {
      long long index = table.IndexOf(file.names[i]);
      // IndexOf finds the first entry with the name; names the table does not hold are skipped.
      if (index >= 0) table.SetStateText(static_cast<size_t>(index), file.states[i]);
    }
    table.ReplaceFlagLists(file.deleted, file.hidden, file.fixed);
  }

  static const char* const kValueNames[] = {"TARGETDIR", "ALLUSERS", "STARTMENU"};
  // Only as many variables are defined as values were read.
  for (size_t k = 0; k < file.values.size() && k < 3; ++k)
    vars.DefineVariable(kValueNames[k], file.values[k], kOriginLoadComponents);
  // The cache line reaches the caller only in Normal mode and only when a pointer was passed.
  if (mode == TLoadMode::Normal && cachedDataFolder && file.cacheLine) *cachedDataFolder = *file.cacheLine;

  bool afterPlatform = false;
  for (const auto& [name, value] : file.pairs) {
    // The platform pair marks that the next pair is the override cache.
    if (name == kPlatformTrailer) {
      SetPlatformString(value);
      afterPlatform = true;
      continue;
    }
    if (afterPlatform) {
      // The OVERRIDECACHE pair: a variable, never a persisted one.
      vars.DefineVariable(name, value, kOriginLoadComponents);
      afterPlatform = false;
      continue;
    }
    // Pairs with an empty name are skipped.
    if (name.empty()) continue;
    persisted.Add(name);
    vars.DefineVariable(name, value, kOriginLoadComponents);
  }
}

// ---- files ------------------------------------------------------------------------------------------------

bool ReplaceStateFile(const std::string& path, const std::string& text) {
  // ITextFileSystem::Replace writes a temporary sibling and renames it over the
  // old file in one step (MoveFileExA with MOVEFILE_REPLACE_EXISTING on Windows,
  // rename natively): a crash leaves either the old or the new file, never none.
  return TextFileSystem().Replace(path, text);
}

bool SaveComponentState(const std::string& path, const std::string& cacheLine) {
  if (path.empty()) return false;
  return ReplaceStateFile(
      path, ComponentStateText(ComponentTable(), CurrentStateExtras(Variables(), PersistedVariables(), cacheLine)));
}

bool UpdateComponentState(const std::string& path) {
  if (path.empty()) return false;
  // hold stays alive until return, so the load and the replace both run under it.
  std::shared_ptr<void> hold = TextFileSystem().HoldForUpdate(path);  // read-modify-replace
  std::string old;
  if (TextFileSystem().Load(path, &old) != ITextFileSystem::TLoad::Loaded) return false;
  std::optional<std::string> text =
      UpdatedComponentStateText(old, CurrentStateExtras(Variables(), PersistedVariables(), std::string()));
  // A file without the expected structure gives nullopt, and the file is then left untouched.
  return text && ReplaceStateFile(path, *text);
}

bool LoadComponents(const std::string& path, TLoadMode mode, bool skipSizes, std::string* cachedDataFolder) {
  if (path.empty()) return false;
  std::string text;
  if (TextFileSystem().Load(path, &text) != ITextFileSystem::TLoad::Loaded) return false;
  std::optional<TComponentStateFile> file = ParseComponentState(text);
  if (!file) return false;
  ApplyComponentState(*file, mode, skipSizes, ComponentTable(), Variables(), PersistedVariables(), cachedDataFolder);
  return true;
}

}  // namespace tarn
