// The package side of a packed setup. The engine installs its package from
// uncompressed sources (it sets the word count to 8), and Windows Installer looks
// for them below SourceDir, which is the folder of the package it is given (the
// engine's copy in its support folder). So a setup carries:
//   - in its package, a property-setting custom action "TarnSourceDir" (SourceDir =
//     [SRCDIR], condition SRCDIR) before CostInitialize in both sequences: the
//     engine passes its data folder as SRCDIR;
//   - the package's files in data\, laid out by the *source* tree of the Directory
//     table (ProgramFilesFolder's DefaultDir is ".", so a file of INSTALLDIR
//     "Product" lies at data\Product\file);
//   - a copy of the package itself in data\ (a maintenance run counts its sources as
//     present only when the package file is there).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tarn {

// Runs a program (searched on PATH) in `cwd`; its standard output goes to
// `stdoutTo` when given. A failure to start or a non-zero exit raises.
void RunTool(const std::vector<std::string>& args, const std::filesystem::path& cwd,
             const std::filesystem::path& stdoutTo = {});

// Adds the SourceDir action unless the package has one of that name already.
void AddSourceDirAction(const std::filesystem::path& msi);

// Writes each (component, condition) into the Component table; a component the
// package does not have raises.
void SetComponentConditions(const std::filesystem::path& msi,
                            const std::vector<std::pair<std::string, std::string>>& conditions);

// Lays the files of the package's embedded cabinets out in `dataDir` by their
// source paths and copies the package there as `packageName`.
void LayOutSources(const std::filesystem::path& msi, const std::filesystem::path& dataDir,
                   const std::string& packageName);

}  // namespace tarn
