// Setup projects: the readable text an author writes, and its conversion to and
// from the stub data appended to the engine.
//
// Format (UTF-8/ANSI text; '#' starts a comment line; blank lines are ignored):
//
//   [setup]
//   product: {11111111-2222-3333-4444-555555555555}
//   title: "Hello, World"
//   ...                       (keys below)
//   [script]
//   Comment: "Example setup"
//   If: READY, 0, TRUE, FALSE
//     Set Variable: GREETING, "Hello"        ; id={...}, disabled
//   End
//
// Every line is `name[: values][ ; attributes]`. Values are separated by commas;
// each is either "quoted" (a doubled "" stands for one quote) or bare text, which
// is trimmed and may not contain , " or ;. In [script] a line with a colon has a
// parameter group (possibly empty: `Name:`); a line without one has none.
// Attributes: id={GUID} (the line's GUID, {8-4-4-4-12 hex digits}; generated
// from the line's text when absent, so it stays stable while the line is
// unchanged; no parameter may equal a line id), disabled (flag "C"),
// flag=TEXT (any other disabled-flag text), media=BLOCK, header=XXXXXXXX.
// `output:` is a plain file name; a project names a `package:` or a `patch:`.
// `componentcondition: COMPONENT, CONDITION` conditions a component of a package
// built from .wxs (wixl cannot write component conditions).
#pragma once
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

struct TStubData;

class ProjectError : public std::runtime_error {
 public:
  ProjectError(int line, const std::string& what)
      : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what), line_(line) {}
  int line() const { return line_; }
 private:
  int line_;
};

struct ScriptLine {
  std::string Command;
  std::string Id;                   // GUID; empty: generated when stub data is written
  bool HasGroup = false;
  std::vector<std::string> Params;  // parameters 1..n
  std::string Flag;                 // disabled-flag entry ("C" = disabled)
  std::string Media;                // web media block needed before the line runs
  std::string Header;               // command header (8 hex digits) of package-bound lines
  int SourceLine = 0;
};

// A web media block of a web build (`webblock: NAME, FOLDER[, PASSWORD]`): the
// folder's content becomes OUTDIR/web/NAME.7zip below a top folder NAME, encrypted
// with its names when a password is given. The packer pins each archive's SHA-256
// as the compiler variable VOXLSHA256_NAME and stores the password scrambled.
struct WebBlockSource {
  std::string Name, Folder, Password;
  int SourceLine = 0;
};

// A file or folder the project names (relative to the project file).
struct ProjectFile {
  std::string Path;
  int SourceLine = 0;
};

struct SetupProject {
  // Stub-data items.
  std::string ProductGuid, Title, Company, Contact, HelpLink, UpdateInfo, Comments, Version, RevisionGuid;
  std::string BuildMode = "0";
  std::string LanguageDialog = "FALSE";
  std::string DefaultLanguage = "English";
  std::vector<std::string> Plugins;
  std::vector<std::pair<std::string, std::string>> WebPasswords, Components, CompilerVars;
  std::vector<std::array<std::string, 3>> MediaFiles;
  std::vector<ScriptLine> Lines;
  // Authoring inputs (paths relative to the project file).
  std::string Output = "setup";      // base name of the setup files (a plain file name)
  std::string Package;               // .msi used as is, or .wxs built with wixl
  std::string PackageCode;           // package code set on a .wxs build
  std::string Patch;                 // .msp copied beside the setup
  std::string Support;               // folder whose contents form the support archive
  std::string LanguageFile;          // language file appended to oru.lib
  std::vector<std::string> Forms;    // textual form designs compiled into the support archive
  std::vector<ProjectFile> Copies;   // files or folders copied beside the setup
  std::vector<WebBlockSource> WebBlocks;  // web media blocks built into OUTDIR/web/
  // Conditions written into a .wxs-built package's Component table (component id,
  // condition), e.g. a component installed only when a script line was reached:
  // `componentcondition: MainFile, A00000001 = "TRUE"`.
  std::vector<std::pair<std::string, std::string>> ComponentConditions;
};

SetupProject ParseProject(const std::string& text);
// The readable form of a project (what `dump` prints). Line ids are always written.
std::string FormatProject(const SetupProject& p);
// Fills missing GUIDs (line ids stable under rebuilds) and default items.
void CompleteProject(SetupProject& p);
// Stub-data text (CR LF lines). Throws ProjectError for text that cannot be stored,
// for a line id that is not a GUID in braces and for a parameter equal (ignoring
// case) to a line id: the engine finds a line's parameters by the first
// occurrence of its id in the parameter list.
std::string WriteStubData(const SetupProject& p);
// Refuses (ProjectError) a project whose setup could never run: one without an
// installer package and without a patch (the engine would always exit with 16).
void CheckAuthoringInputs(const SetupProject& p);
// Refuses (ProjectError, naming the project line) an enabled script line with fewer
// parameters than its command's catalog entry needs: the engine reads parameter n
// as the n-th entry below the line's id, so a missing one would be the next line's
// id. Commands of the project's plug-ins and commands the catalog does not know are
// left alone.
void CheckParameterCounts(const SetupProject& p);
// The project items held in stub data (authoring inputs stay empty).
SetupProject ProjectFromStub(const TStubData& stub);
// A GUID in registry form derived from `name` (same name, same GUID).
std::string NameGuid(const std::string& name);

}  // namespace tarn
