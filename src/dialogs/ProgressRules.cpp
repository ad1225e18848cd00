// The progress display: RefreshProgress over the current dialog, the progress
// tick, and the rules for progress controls.
#include "dialogs/ProgressRules.h"

#include <algorithm>
#include <climits>

#include "common/Strings.h"
#include "dialogs/DialogBindings.h"
#include "dialogs/DialogRules.h"
#include "variables/PredefinedVariables.h"
#include "variables/ThreadProgress.h"

namespace tarn {

namespace {

// Refresh skips every component with this name.
constexpr const char* kDesignerComponent = "cmpFormDesigner";
constexpr int kProgressTag = 1;
constexpr int kLiveTag = 100;

bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Sets a property only when the control shows something else; false when the
// control refuses the value.
bool SetIfDifferent(TComponent& c, std::string_view name, int32_t value) {
  // Values are compared as text; an equal value is not written again and counts as accepted.
  std::string text = std::to_string(value);
  if (c.GetProp(name) == text) return true;
  return c.SetProp(name, text);
}

// The property names of a bar (TProgressBar) or a gauge (TGauge).
struct TRangeProps {
  const char *minimum, *maximum, *position;
};
constexpr TRangeProps kBarProps{"Min", "Max", "Position"};
constexpr TRangeProps kGaugeProps{"MinValue", "MaxValue", "Progress"};

// Range and position in the order maximum, minimum, position; when the control
// refuses one of them its position becomes its maximum.
void SetRange(TComponent& c, const TRangeProps& p, const TBarValues& v) {
  // The maximum goes first, so raising 0..100 to 200..300 never sets a minimum above the current
  // maximum. Placing && ok after each call means every property is still tried after a refusal.
  bool ok = SetIfDifferent(c, p.maximum, v.maximum);
  ok = SetIfDifferent(c, p.minimum, v.minimum) && ok;
  ok = SetIfDifferent(c, p.position, v.position) && ok;
  if (!ok) c.SetProp(p.position, PropText(c, p.maximum));
}

}  // namespace

// ---- Pure rules

TBarValues ScaledBar(int64_t minimum, int64_t maximum, int64_t position) {
  // A range of 0, or an upside-down one, shows an empty bar (see the header).
  const bool empty = maximum <= minimum;
  // Example: range 0..5,000,000,000 with position 6,000,000,000 clamps the position to
  // 5,000,000,000. The divisor 1024 then gives 0, 4882812, 4882812.
  if (empty) maximum = minimum;
  position = std::clamp(position, minimum, maximum);
  int64_t divisor = 1;
  if (!Fits32(maximum) || !Fits32(minimum)) {
    divisor = 1024;
    while (!Fits32(maximum / divisor) || !Fits32(minimum / divisor)) divisor *= 2;
  }
  TBarValues v;
  v.minimum = static_cast<int32_t>(minimum / divisor);
  v.maximum = static_cast<int32_t>(maximum / divisor);
  v.position = static_cast<int32_t>(position / divisor);
  if (empty) {
    // Keeps minimum + 1 from overflowing. An empty range at 7 gives 7, 8, 7; one at INT32_MAX
    // gives INT32_MAX - 1, INT32_MAX, INT32_MAX - 1.
    if (v.minimum == INT32_MAX) --v.minimum;
    v.maximum = v.minimum + 1;
    v.position = v.minimum;
  }
  return v;
}

// 5.1 and later qualify; 5.0 and anything below 5 do not.
bool MarqueeSupported(int major, int minor) { return major > 5 || (major == 5 && minor != 0); }

int32_t EmulatedMarqueeStep(int& counter, int32_t minimum, int32_t maximum, int32_t position) {
  // The counter moves before the check, so starting from 0 the position first moves on the tenth
  // call; at the maximum it wraps to the minimum.
  counter = (counter + 1) % 10;
  if (counter != 0) return position;
  return position >= maximum ? minimum : position + 1;
}

// Example: "150" gives 100, "-3" gives 0 and "x" gives nullopt.
std::optional<int32_t> LiveBarPosition(std::string_view value) {
  auto n = ParseInt32(Trim(value));
  if (!n) return std::nullopt;
  return std::clamp<int32_t>(*n, 0, 100);
}

// ---- The display

void TProgressDisplay::ShowBar(TComponent& bar, int64_t minimum, int64_t maximum, int64_t position) {
  // Any mode but MARQUEE shows numbers and first turns off a running marquee. With the marquee
  // style available, the bar is switched on only once. Without it, the emulation steps the
  // position.
  if (vars_.ReadReferenceOrEmpty("$PROGRESSMODE$") != "MARQUEE") {
    if (style_.MarqueeCapable() && style_.HasMarquee(bar)) style_.SetMarquee(bar, false);
    SetRange(bar, kBarProps, ScaledBar(minimum, maximum, position));
  } else if (style_.MarqueeCapable()) {
    if (!style_.HasMarquee(bar)) style_.SetMarquee(bar, true);
  } else {
    // The emulation reads the bar's own range, with a maximum of 100 by default, and writes only
    // when the step moved the position.
    int32_t shown = PropInt(bar, "Position");
    int32_t next = EmulatedMarqueeStep(marqueeCounter_, PropInt(bar, "Min"), PropInt(bar, "Max", 100), shown);
    if (next != shown) bar.SetProp("Position", std::to_string(next));
  }
}

void TProgressDisplay::ShowGauge(TComponent& gauge, int64_t minimum, int64_t maximum, int64_t position) {
  // A gauge's range is a 32-bit integer too: the same clamping and scaling (the
  // numbers are shown as given whenever they fit).
  SetRange(gauge, kGaugeProps, ScaledBar(minimum, maximum, position));
}

// The range is fixed at 0..100, and the Hint names the variable: Hint PROGRESS expands
// "$PROGRESS$". A refused range or a non-number value leaves the control at its maximum.
void TProgressDisplay::ShowLive(TComponent& c, bool gauge) {
  const TRangeProps& p = gauge ? kGaugeProps : kBarProps;
  bool ok = SetIfDifferent(c, p.minimum, 0);
  ok = SetIfDifferent(c, p.maximum, 100) && ok;
  std::string reference = "$";
  reference += PropText(c, "Hint");
  reference += '$';
  std::optional<int32_t> position = LiveBarPosition(vars_.ExpandParameter(reference));
  if (ok && position) ok = SetIfDifferent(c, p.position, *position);
  if (!ok || !position) c.SetProp(p.position, PropText(c, p.maximum));
}

bool TProgressDisplay::Refresh(TForm* current, const std::string& text, bool publishCancel, int64_t minimum,
                               int64_t maximum, int64_t position) {
  // The cancel flag is published before the silent check, so silent runs still publish it; silent
  // mode then skips all display work.
  if (publishCancel) {
    const std::string cancelled = BoolText(CancelFlag());
    vars_.Modify(kThCancelled, [&cancelled](const std::string*) { return cancelled; });
  }
  if (vars_.Silent()) return CancelFlag();
  std::string status = text;
  // May replace the status text, range and position with the published thread state before any
  // control is touched.
  TakePublishedWhenAsked(vars_, &status, &minimum, &maximum, &position);
  if (!current) return CancelFlag();
  const std::string dialog = PropText(*current, "Hint");
  for (size_t i = 0, n = current->ComponentCount(); i < n; ++i) {
    TComponent* c = current->ComponentAt(i);
    if (!c || SameText(c->Name(), kDesignerComponent)) continue;
    const int tag = PropInt(*c, "Tag");
    switch (KindOf(*c)) {
      case TControlKind::Label:
      case TControlKind::Button:
      case TControlKind::BmpButton:
      case TControlKind::BitBtn: {
        const TControlKind kind = KindOf(*c);
        // Labels and buttons that carry control state get a fixed OnClick handler name by kind.
        // Then each caption is expanded afresh against the dialog's Hint.
        if (TControlState* st = c->State())
          st->AttachHandler("OnClick", kind == TControlKind::Label    ? "Label1Click"
                                       : kind == TControlKind::BitBtn ? "BitBtn1Click"
                                                                      : "Button1Click");
        texts_.RefreshCaption(*c, dialog);
        break;
      }
      case TControlKind::Captioned:
        if (c->InheritsFrom("TPanel") || c->InheritsFrom("TTabSheet")) texts_.RefreshCaption(*c, dialog);
        break;
      case TControlKind::StaticText:
        if (tag == kProgressTag) {
          if (PropText(*c, "Caption") != status) c->SetProp("Caption", status);
        } else if (tag < 2 || tag > 6) {
          // Tags 2 to 6 are information texts: the bindings keep them, the
          // designed text would only overwrite what they show.
          texts_.RefreshCaption(*c, dialog);
        }
        break;
      case TControlKind::ProgressBar:
        // Tags other than 1 and 100 leave bars and gauges untouched.
        if (tag == kProgressTag) ShowBar(*c, minimum, maximum, position);
        else if (tag == kLiveTag) ShowLive(*c, false);
        break;
      case TControlKind::Gauge:
        if (tag == kProgressTag) ShowGauge(*c, minimum, maximum, position);
        else if (tag == kLiveTag) ShowLive(*c, true);
        break;
      default: break;
    }
  }
  // Rules run after every control has been updated, so they see the new values.
  EvaluateRules(*current);
  return CancelFlag();
}

void TProgressDisplay::Tick(TForm* current) {
  if (!ProgressBusy()) return;
  // Passing "$VOXL$" makes Refresh take text and numbers from the thread variables, and the cancel
  // flag is published as well.
  Refresh(current, "$VOXL$", true, 0, 0, 0);
}

// Both variables are compared with the copies from the last call. On a change the copies are
// updated, and the new text is returned with the position ProgressPosition derives from PROGRESS.
std::optional<TLineProgressWatch::TChange> TLineProgressWatch::Changed(const TVariableManager& vars) {
  std::string progress = vars.GetVariable("PROGRESS");
  std::string text = vars.GetVariable("PROGRESSTEXT");
  if (progress == progress_ && text == text_) return std::nullopt;
  progress_ = std::move(progress);
  text_ = std::move(text);
  return TChange{text_, ProgressPosition(progress_).value_or(0)};
}

}  // namespace tarn
