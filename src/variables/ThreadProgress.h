// Progress of work running on a worker thread, published through the thread
// variables: workers write them (any thread, each write under the store's lock),
// the current dialog reads them once a second.
//
// Two process-wide flags go with them. The cancel-requested flag is set by a
// confirmed cancel button of the current dialog and cleared whenever a dialog is
// shown; the execution loop turns it into ABORT before every line and waiting
// loops ask CancelRequested to stop their workers. The busy flag is held while a
// command waits for work it started (TBusyScope): while it is held, the shown
// dialog refreshes itself from the thread variables once a second and publishes
// the cancel flag into "VOXL_thCancelled", which is how a worker learns of it.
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

// The published state as "$VOXL$" reads it: the text, and the numbers converted
// from their decimal texts (0 for a text that is not a number).
struct TPublishedProgress {
  std::string text;
  int64_t minimum = 0, maximum = 0, position = 0;
};
TPublishedProgress ReadPublishedProgress(const TVariableManager& vars);
// The text "$VOXL$" stands for the published state: when `*text` is it, text and
// numbers are replaced by what the thread variables hold; otherwise nothing changes.
void TakePublishedWhenAsked(const TVariableManager& vars, std::string* text, int64_t* minimum, int64_t* maximum,
                            int64_t* position);

// The cancel-requested flag (a confirmed cancel in the current dialog).
void SetCancelRequested(bool on);
bool CancelFlag();
// -1 while the cancel-requested flag is set, else 1 (the answer waiting loops test).
int CancelRequested();

// The busy flag: held while a command waits for work it started. Scopes nest;
// the flag is clear again when the last one ends.
bool ProgressBusy();
class TBusyScope {
 public:
  TBusyScope();
  ~TBusyScope();
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
};

}  // namespace tarn
