/*
 * Publishes and reads worker progress through the thread variables in the shared store, and keeps
 * the cancel and busy flags as process-wide atomics. Writes go through Modify, one lock per
 * variable; reads use GetVariable.
 */
#include "variables/ThreadProgress.h"

#include <atomic>

#include "common/Strings.h"
#include "variables/PredefinedVariables.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

std::atomic<bool> g_cancelRequested{false};
std::atomic<int> g_busy{0};

int64_t NumberOf(const TVariableManager& vars, const char* name) {
  // Trimmed decimal text; a missing or non-numeric value reads as 0.
  return ParseInt64(Trim(vars.GetVariable(name))).value_or(0);
}

}  // namespace

TPublishedProgress ReadPublishedProgress(const TVariableManager& vars) {
  TPublishedProgress p;
  p.text = vars.GetVariable(kThProgressText);
  p.position = NumberOf(vars, kThProgress);
  p.maximum = NumberOf(vars, kThMax);
  p.minimum = NumberOf(vars, kThMin);
  return p;
}

void TakePublishedWhenAsked(const TVariableManager& vars, std::string* text, int64_t* minimum, int64_t* maximum,
                            int64_t* position) {
  // Only this exact text triggers the swap. The published numbers then replace the arguments, so a
  // passed position of -1 becomes the stored position.
  if (*text != "$VOXL$") return;
  TPublishedProgress p = ReadPublishedProgress(vars);
  *text = p.text;
  *minimum = p.minimum;
  *maximum = p.maximum;
  *position = p.position;
}

void PublishProgress(TVariableManager& vars, const std::string& text, int64_t minimum, int64_t maximum,
                     int64_t position) {
  std::string t = text;
  TakePublishedWhenAsked(vars, &t, &minimum, &maximum, &position);
  auto put = [&vars](const char* name, const std::string& value) {
    // The old value is ignored. Each put locks separately, so a reader may see the new maximum
    // before the new position.
    vars.Modify(name, [&value](const std::string*) { return value; });
  };
  if (position != -1) {
    put(kThMax, IntToStr(maximum));
    put(kThMin, IntToStr(minimum));
    put(kThProgress, IntToStr(position));
  }
  if (t != "$IGNORE$") put(kThProgressText, t);
}

bool WorkCancelled(const TVariableManager& vars) { return vars.GetVariable(kThCancelled) == "TRUE"; }

void SetCancelRequested(bool on) { g_cancelRequested.store(on); }
bool CancelFlag() { return g_cancelRequested.load(); }
// A set flag returns -1; a clear flag returns 1.
int CancelRequested() { return CancelFlag() ? -1 : 1; }

bool ProgressBusy() { return g_busy.load() > 0; }
// A counter rather than a bool lets scopes nest; ProgressBusy turns false only when the count is
// back at zero.
TBusyScope::TBusyScope() { g_busy.fetch_add(1); }
TBusyScope::~TBusyScope() { g_busy.fetch_sub(1); }

}  // namespace tarn
