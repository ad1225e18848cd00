// Failures of system calls the engine ignores on purpose (a cache copy, a registry
// write, a file it clears away): reported through ReportIgnoredFailure, never shown
// to the user and never ending the run. Nothing happens by default; tests and
// developer builds install a sink to observe them. The trace log keeps only its
// stage tags.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace tarn {

struct TIgnoredFailure {
  std::string operation;  // what was tried ("copy file", "write registry value", ...)
  std::string object;     // the file, folder, key or value it was about
  unsigned long code;     // the system's error code
};
using TDiagnosticsSink = std::function<void(const TIgnoredFailure&)>;

// Installs the sink (empty: none) and returns the one before.
TDiagnosticsSink SetDiagnosticsSink(TDiagnosticsSink sink);
void ReportIgnoredFailure(std::string_view operation, std::string_view object, unsigned long code);

}  // namespace tarn
