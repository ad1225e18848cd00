/*
 * Edits and unpacks a Windows Installer package by running outside tools: msiinfo exports tables
 * as tab-separated text and extracts embedded cabinets, msibuild applies SQL queries, and 7zz
 * unpacks cabinets. RunTool forks and execs each tool and throws on a non-zero exit. Each public
 * operation owns a TScratch temporary folder that holds its exports and is removed when the
 * operation ends. AddSourceDirAction adds an action that sets SourceDir from SRCDIR ahead of
 * costing, SetComponentConditions conditions existing components, and LayOutSources copies
 * embedded files into a folder tree that follows the Directory table.
 */
#include "PackageSources.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tarn {

namespace {

constexpr const char* kActionName = "TarnSourceDir";

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A table exported by msiinfo: three header lines, then tab-separated rows.
std::vector<std::vector<std::string>> ExportTable(const fs::path& msi, const std::string& table,
                                                  const fs::path& scratch) {
  // RunTool sends msiinfo's standard output to this .idt file in the scratch folder, which is then
  // read back.
  fs::path out = scratch / (table + ".idt");
  RunTool({"msiinfo", "export", msi.string(), table}, scratch, out);
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadText(out));
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    // A CR left over from a CRLF line end is removed so the last field has no trailing CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (n < 3) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      // Empty fields are kept: "a\t\tb" gives three fields, and a trailing tab gives a trailing
      // empty field.
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

// A column missing from a short row reads as empty.
std::string Field(const std::vector<std::string>& row, size_t i) { return i < row.size() ? row[i] : std::string(); }

// The long name of a "short|long" pair.
std::string LongName(const std::string& name) {
  size_t bar = name.find('|');
  // "PROGRA~1|Program Files" gives "Program Files", and a name without a bar comes back unchanged.
  return bar == std::string::npos ? name : name.substr(bar + 1);
}

// The source half of a DefaultDir value ("target:source"; the target when there is no source).
std::string SourceName(const std::string& defaultDir) {
  size_t colon = defaultDir.find(':');
  // "App:Src|Source Files" gives "Source Files", and "Bin" gives "Bin".
  return LongName(colon == std::string::npos ? defaultDir : defaultDir.substr(colon + 1));
}

class TScratch {
 public:
  TScratch() {
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/tarn-pkg-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("cannot create a scratch folder");
    path_ = tmpl;
  }
  ~TScratch() {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing while an exception unwinds.
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

// The working folder and the optional stdout file apply only to the child; an empty stdoutTo
// leaves stdout shared with this process. The child exits with 127 on any setup or exec failure,
// which the parent then reports like any other failure.
void RunTool(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& stdoutTo) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (!stdoutTo.empty()) {
      int fd = open(stdoutTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
      close(fd);
    }
    std::vector<char*> argv;
    // execvp takes non-const pointers, while the strings stay alive in the child until exec
    // replaces it.
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string cmd;
    for (auto& a : args) cmd += (cmd.empty() ? "" : " ") + a;
    // -1 stands for a child that did not exit normally, such as one killed by a signal.
    throw std::runtime_error("command failed (" + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                             "): " + cmd);
  }
}

void AddSourceDirAction(const fs::path& msi) {
  TScratch scratch;
  // If the action already exists the package is left unchanged, so a second run adds nothing.
  for (const auto& row : ExportTable(msi, "CustomAction", scratch.Path()))
    if (Field(row, 0) == kActionName) return;
  // Custom action type 51 sets the property named in Source to the formatted Target, here
  // SourceDir to the value of SRCDIR.
  std::vector<std::string> queries = {std::string("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
                                                  "VALUES ('") + kActionName + "', 51, 'SourceDir', '[SRCDIR]')"};
  for (const char* table : {"InstallExecuteSequence", "InstallUISequence"}) {
    auto rows = ExportTable(msi, table, scratch.Path());
    std::map<long, std::string> used;
    long cost = -1;
    for (const auto& row : rows) {
      // Column 2 is the sequence number; a non-numeric field reads as 0.
      long seq = std::strtol(Field(row, 2).c_str(), nullptr, 10);
      used[seq] = Field(row, 0);
      if (Field(row, 0) == "CostInitialize") cost = seq;
    }
    if (cost < 0) continue;  // a sequence without costing: nothing installs from it
    // Takes the nearest free number below CostInitialize: with CostInitialize at 800 and 799
    // taken, the action gets 798.
    long seq = cost - 1;
    while (seq > 0 && used.count(seq)) --seq;
    if (seq <= 0) throw std::runtime_error(std::string("no free place before CostInitialize in ") + table);
    // The SRCDIR condition makes the action run only when that property is set.
    queries.push_back(std::string("INSERT INTO `") + table + "` (`Action`, `Condition`, `Sequence`) VALUES ('" +
                      kActionName + "', 'SRCDIR', " + std::to_string(seq) + ")");
  }
  // The queries run only after both sequence tables have been examined, so a failure above leaves
  // the package unchanged.
  for (const auto& q : queries) RunTool({"msibuild", msi.string(), "-q", q}, msi.parent_path());
}

void SetComponentConditions(const fs::path& msi, const std::vector<std::pair<std::string, std::string>>& conditions) {
  if (conditions.empty()) return;
  TScratch scratch;
  std::map<std::string, bool> known;
  for (const auto& row : ExportTable(msi, "Component", scratch.Path())) known[Field(row, 0)] = true;
  for (const auto& [component, condition] : conditions) {
    // Updates for the components listed earlier have already been applied when an unknown one is
    // refused.
    if (!known.count(component)) throw std::runtime_error("the package has no component " + component);
    RunTool({"msibuild", msi.string(), "-q",
             "UPDATE `Component` SET `Condition` = '" + condition + "' WHERE `Component` = '" + component + "'"},
            msi.parent_path());
  }
}

void LayOutSources(const fs::path& msi, const fs::path& dataDir, const std::string& packageName) {
  TScratch scratch;
  const fs::path& tmp = scratch.Path();
  // Directory: key -> (parent, source name).
  std::map<std::string, std::pair<std::string, std::string>> dirs;
  for (const auto& row : ExportTable(msi, "Directory", tmp))
    dirs[Field(row, 0)] = {Field(row, 1), SourceName(Field(row, 2))};
  std::map<std::string, std::string> componentDir;
  for (const auto& row : ExportTable(msi, "Component", tmp)) componentDir[Field(row, 0)] = Field(row, 2);

  // The source folder of a directory key, relative to SourceDir.
  std::map<std::string, fs::path> resolved;
  // Memoized walk up the parent chain. A key whose parent is empty or itself is a root and
  // resolves to the empty path, "." adds no folder, and more than 256 levels are taken as a cycle.
  std::function<fs::path(const std::string&, int)> folderOf = [&](const std::string& key, int depth) -> fs::path {
    if (depth > 256) throw std::runtime_error("the Directory table of " + msi.string() + " has a cycle");
    if (auto it = resolved.find(key); it != resolved.end()) return it->second;
    auto d = dirs.find(key);
    if (d == dirs.end()) throw std::runtime_error("unknown directory " + key + " in " + msi.string());
    const auto& [parent, name] = d->second;
    fs::path p;
    if (!parent.empty() && parent != key) {
      p = folderOf(parent, depth + 1);
      if (name != "." && !name.empty()) p /= name;
    }
    return resolved[key] = p;
  };

  // The embedded cabinets, unpacked by file key.
  fs::path unpacked = tmp / "files";
  fs::create_directories(unpacked);
  for (const auto& row : ExportTable(msi, "Media", tmp)) {
    std::string cabinet = Field(row, 3);
    // Only a name starting with '#' is a stream stored inside the package.
    if (cabinet.size() < 2 || cabinet[0] != '#') continue;  // external cabinets travel as they are
    fs::path cab = tmp / cabinet.substr(1);
    RunTool({"msiinfo", "extract", msi.string(), cabinet.substr(1)}, tmp, cab);
    // 7zz names the unpacked files by their File keys, which the File table loop below looks up.
    RunTool({"7zz", "x", "-y", "-bd", "-bso0", "-bsp0", "-o" + unpacked.string(), cab.string()}, tmp);
  }
  for (const auto& row : ExportTable(msi, "File", tmp)) {
    fs::path from = unpacked / Field(row, 0);
    if (!fs::exists(from)) continue;  // not in an embedded cabinet
    auto comp = componentDir.find(Field(row, 1));
    if (comp == componentDir.end()) throw std::runtime_error("file " + Field(row, 0) + " has no component");
    // The target is the data folder, then the component's resolved folder, then the file's long
    // name.
    fs::path to = dataDir / folderOf(comp->second, 0) / LongName(Field(row, 2));
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
  // Needed when no file was copied, so the package copy still has a folder to land in.
  fs::create_directories(dataDir);
  fs::copy_file(msi, dataDir / packageName, fs::copy_options::overwrite_existing);
}

}  // namespace tarn
