/*
 * Holds one process-wide sink behind a mutex. SetDiagnosticsSink swaps a new sink in, and
 * ReportIgnoredFailure copies the current sink and calls it.
 */
#include "common/Diagnostics.h"

#include <mutex>
#include <utility>

namespace tarn {

namespace {
std::mutex g_lock;
TDiagnosticsSink g_sink;
}  // namespace

TDiagnosticsSink SetDiagnosticsSink(TDiagnosticsSink sink) {
  std::lock_guard<std::mutex> g(g_lock);
  std::swap(g_sink, sink);
  return sink;
}

void ReportIgnoredFailure(std::string_view operation, std::string_view object, unsigned long code) {
  TDiagnosticsSink sink;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // The sink is copied so that the call runs unlocked, which lets a sink report again or swap
    // sinks without deadlocking on g_lock.
    sink = g_sink;
  }
  if (sink) sink(TIgnoredFailure{std::string(operation), std::string(object), code});
}

}  // namespace tarn
