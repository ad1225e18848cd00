// The engine's command line: splitting the raw process command line into
// arguments, the switches, NAME=VALUE pairs and the command-line tail.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// Splits a raw command line into arguments (the program is argument 0).
// Arguments are separated by characters <= ' '; a double quote toggles quoting
// and is dropped; backslashes have no special meaning. So
// `setup.exe TARGETDIR="D:\My App\" /S` gives `TARGETDIR=D:\My App\` and `/S`.
std::vector<std::string> SplitCommandLine(std::string_view cmdLine);

// The raw command line without the program part.
std::string CommandLineTail(std::string_view cmdLine);

struct TCommandLine {
  bool Silent = false;          // "/s", "-s", "/qn", "-qn" (any case)
  bool Update = false;          // "/update", "/updatesetup" (either prefix)
  bool NoRestart = false;       // "/norestart": restart requests are traced instead of made
  std::string LogPath;          // "/l=" or "-l=", lower-cased
  std::string PackageSource;    // "/p=" or "-p=", lower-cased
  std::string GpoPath;          // "/g=", lower-cased
  std::string SfxPath;          // "/m=", lower-cased
  std::string Tail;             // raw command line without the program part
  std::vector<std::pair<std::string, std::string>> Variables;  // NAME (upper-cased), VALUE
};

TCommandLine ParseCommandLine(std::string_view cmdLine);

}  // namespace tarn
