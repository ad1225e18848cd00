// Progress of work running on a worker thread, published through the thread
// variables: workers write them (any thread, each write under the store's lock),
// the current dialog reads them once a second.
#pragma once
#include <cstdint>
#include <string>

namespace tarn {

class TVariableManager;

// The text "$VOXL$" re-publishes the current state; a position of -1 leaves range
// and position as they are; the text "$IGNORE$" leaves the status text.
void PublishProgress(TVariableManager& vars, const std::string& text, int64_t minimum, int64_t maximum,
                     int64_t position);
// True once the user confirmed a cancel of the work ("VOXL_thCancelled" is "TRUE").
bool WorkCancelled(const TVariableManager& vars);

}  // namespace tarn
