// Progress display: how the current dialog shows the progress of work and of
// the script (RefreshProgress), the once-a-second progress tick, and the rules
// for driving progress controls, the marquee style included.
//
// The display runs on the component interface (Components.h): bars, gauges,
// static texts, labels and buttons are reached by their published properties,
// so the model forms of the tests and the live Win32 dialogs share it. The one
// thing the properties do not carry, the marquee style of a progress bar, comes
// in through IProgressStyle, which the Win32 layer implements on the control's
// window (PBS_MARQUEE, PBM_SETMARQUEE).
//
// The roles, by Tag:
//  - a TProgressBar with Tag 1 shows the progress range and position (scaled
//    to 31 bits, see ScaledBar), or the marquee while PROGRESSMODE is MARQUEE;
//  - a TGauge with Tag 1 shows the same numbers;
//  - a bar or gauge with Tag 100 shows, on a range of 0 to 100, the value of the
//    variable its Hint names;
//  - a TStaticText with Tag 1 shows the status text.
// Labels, buttons, panels and tab sheets have their captions expanded afresh,
// so a caption designed as Installing $TITLE$ follows the variables; then the
// dialog's rules are evaluated.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/Components.h"
#include "dialogs/DesignedTexts.h"
#include "variables/VariableManager.h"

namespace tarn {

// ---- Pure rules

// What a progress control is set to.
struct TBarValues {
  int32_t minimum = 0, maximum = 0, position = 0;
  bool operator==(const TBarValues&) const = default;
};

// The numbers a bar with Tag 1 shows for a published range and position. The
// position is first clamped to the range: installers report positions beyond
// their totals, and a position the bar cannot hold would otherwise wrap. A
// range whose maximum does not fit in 31 bits is divided by 1024 (by a larger
// power of two when that is still too large) so that the control can hold it.
// A range of 0 (maximum not above minimum; a worker may publish a total of 0
// before its first real total) shows an empty bar: minimum, minimum + 1,
// position at the minimum.
TBarValues ScaledBar(int64_t minimum, int64_t maximum, int64_t position);

// The marquee style can be shown from Windows XP on: major version above 5,
// or 5 with a minor version other than 0.
bool MarqueeSupported(int major, int minor);

// The marquee emulated on older systems: `counter` counts refreshes modulo 10;
// every tenth refresh moves the position on by 1, back to the minimum after
// the maximum. Returns the position to show.
int32_t EmulatedMarqueeStep(int& counter, int32_t minimum, int32_t maximum, int32_t position);

// The position of a bar or gauge with Tag 100 for its variable's value: the
// integer clamped to 0..100; nullopt for a value that is not a number (the bar
// then shows its maximum).
std::optional<int32_t> LiveBarPosition(std::string_view value);

// ---- The display

// The marquee style of a live progress bar.
class IProgressStyle {
 public:
  virtual ~IProgressStyle() = default;
  // Whether the system can show the marquee style (MarqueeSupported).
  virtual bool MarqueeCapable() const = 0;
  virtual bool HasMarquee(const TComponent& bar) const = 0;
  // On: the style is added and the animation started (every 100 ms); off: the
  // style is removed.
  virtual void SetMarquee(TComponent& bar, bool on) = 0;
};

// The progress display of the engine: one per process (the marquee emulation's
// counter is process-wide).
class TProgressDisplay {
 public:
  TProgressDisplay(TVariableManager& vars, TDesignedTexts& texts, IProgressStyle& style)
      : vars_(vars), texts_(texts), style_(style) {}

  // RefreshProgress: with `publishCancel` "VOXL_thCancelled" := the cancel flag;
  // in silent mode nothing else. The text "$VOXL$" takes text, range and
  // position from the thread variables. Then the current dialog (nullptr:
  // none) shows them and its rules run. Returns the cancel-requested flag.
  bool Refresh(TForm* current, const std::string& text, bool publishCancel, int64_t minimum, int64_t maximum,
               int64_t position);
  // The progress tick: while the busy flag is held, the current dialog shows the
  // published state and the cancel flag is published.
  void Tick(TForm* current);

  int MarqueeCounter() const { return marqueeCounter_; }

 private:
  void ShowBar(TComponent& bar, int64_t minimum, int64_t maximum, int64_t position);
  void ShowGauge(TComponent& gauge, int64_t minimum, int64_t maximum, int64_t position);
  void ShowLive(TComponent& c, bool gauge);

  TVariableManager& vars_;
  TDesignedTexts& texts_;
  IProgressStyle& style_;
  int marqueeCounter_ = 0;
};

// The execution loop's view of PROGRESS and PROGRESSTEXT: whether either
// changed since it last looked.
class TLineProgressWatch {
 public:
  struct TChange {
    std::string text;
    int32_t position = 0;  // PROGRESS as a progress control takes it (0..100; 100 for a non-number)
  };
  // The new text and position when either variable changed since the last
  // call (the first call compares with PROGRESS "0" and an empty PROGRESSTEXT,
  // their initial values).
  std::optional<TChange> Changed(const TVariableManager& vars);

 private:
  std::string progress_ = "0", text_;
};

}  // namespace tarn
