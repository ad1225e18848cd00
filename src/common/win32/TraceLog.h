// The trace log: start-up, script and shutdown stage tags appended to the file
// named by the log switch (refreshed from LOGGED before every script line).
#pragma once
#include <string>

namespace tarn {

void SetTraceLogPath(const std::string& path);
std::string TraceLogPath();
// Appends one entry followed by CR LF. The first entry of the process creates the
// file anew. NT family: UTF-16LE without byte order mark; 95 family: ANSI.
// Each entry opens and closes the file; a file that cannot be opened is skipped.
void Trace(const std::string& entry);

}  // namespace tarn
