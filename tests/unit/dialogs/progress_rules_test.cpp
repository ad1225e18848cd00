// The progress display on model forms: scaling and clamping of the progress
// range, the marquee decisions and their emulation, RefreshProgress over the
// current dialog (the $VOXL$ re-read, silent mode, the cancel flag, Tag 1 and
// Tag 100 bars and gauges, captions, rules), the tick and the busy flag, and the
// execution loop's watch of PROGRESS and PROGRESSTEXT.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "BindingsFixture.h"
#include "dialogs/ProgressRules.h"
#include "variables/ThreadProgress.h"

namespace tarn {
namespace {

using bindings_test::Dialog;

TEST(ProgressRules, ScaledBarClampsAndFitsThirtyOneBits) {
  // 2147483648 is INT32_MAX + 1, so a range up to INT32_MAX passes unchanged and anything larger
  // is scaled.
  const int64_t k2G = 2147483648LL;  // the first maximum that does not fit in 31 bits
  struct Case {
    const char* name;
    int64_t min, max, pos;
    TBarValues want;
  } cases[] = {
      {"as given", 0, 100, 50, {0, 100, 50}},
      {"the largest unscaled maximum", 0, INT32_MAX, 7, {0, INT32_MAX, 7}},
      {"31 bits exceeded: divided by 1024", 0, k2G, 1024, {0, 2097152, 1}},
      {"five thousand million bytes, half done", 0, 5000000000LL, 2500000000LL, {0, 4882812, 2441406}},
      {"a minimum is scaled with the maximum", 4096, 5000000000LL, 8192, {4, 4882812, 8}},
      // Installers report positions beyond their totals (188% measured).
      {"position beyond the maximum", 0, 1000, 1880, {0, 1000, 1000}},
      {"position beyond 31 bits, maximum within", 0, 1000, k2G + 5, {0, 1000, 1000}},
      {"position beyond the scaled maximum", 0, 5000000000LL, 9400000000LL, {0, 4882812, 4882812}},
      {"position below the minimum", 10, 100, -1, {10, 100, 10}},
      {"a maximum beyond 41 bits takes a larger divisor", 0, 1LL << 50, 1LL << 49, {0, 1 << 30, 1 << 29}},
      // A range of 0 (a total of 0 published before the first real one) is an empty bar.
      {"range of 0", 0, 0, 0, {0, 1, 0}},
      {"range of 0, position set", 0, 0, 77, {0, 1, 0}},
      {"maximum below the minimum", 10, 5, 7, {10, 11, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaledBar(c.min, c.max, c.pos), c.want) << c.name;
}

TEST(ProgressRules, MarqueeFromWindowsXpOn) {
  struct Case {
    int major, minor;
    bool supported;
  } cases[] = {{4, 0, false}, {4, 10, false}, {5, 0, false}, {5, 1, true}, {5, 2, true}, {6, 0, true}, {10, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(MarqueeSupported(c.major, c.minor), c.supported) << c.major << "." << c.minor;
}

// The counter is kept by the caller between calls: each call adds one, and every tenth call moves
// the position one step, with a wrap from the maximum back to the minimum.
TEST(ProgressRules, EmulatedMarqueeMovesEveryTenthRefreshAndWraps) {
  int counter = 0;
  std::vector<int32_t> shown;
  int32_t pos = 98;
  for (int i = 0; i < 30; ++i) shown.push_back(pos = EmulatedMarqueeStep(counter, 0, 99, pos));
  // Refreshes 10, 20 and 30 move it on: 98 -> 99 -> 0 (wrapped) -> 1.
  for (int i = 0; i < 30; ++i) {
    // The value shown on refresh 10 is at index 9, so 98 holds for indexes 0 to 8, and after 30
    // calls the counter has returned to 0.
    int32_t want = i < 9 ? 98 : i < 19 ? 99 : i < 29 ? 0 : 1;
    EXPECT_EQ(shown[i], want) << "refresh " << i + 1;
  }
  EXPECT_EQ(counter, 0);
}

TEST(ProgressRules, LiveBarPositions) {
  struct Case {
    const char* value;
    std::optional<int32_t> want;
  } cases[] = {{"42", 42}, {" 7", 7}, {"250", 100}, {"-3", 0}, {"abc", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(LiveBarPosition(c.value), c.want) << c.value;
}

// ---- The display on a model dialog

struct FakeStyle : IProgressStyle {
  bool capable = true;
  std::set<std::string> marquee;  // names of the bars that have the style
  int changes = 0;
  bool MarqueeCapable() const override { return capable; }
  bool HasMarquee(const TComponent& bar) const override { return marquee.count(bar.Name()) > 0; }
  void SetMarquee(TComponent& bar, bool on) override {
    ++changes;
    if (on) marquee.insert(bar.Name());
    else marquee.erase(bar.Name());
  }
};

// The Tag 1 controls follow each refresh; the Tag 100 controls follow the variable named in their
// Hint; Other has no role; Title and Note hold $TITLE$; and the Tag 3 Info text keeps whatever
// caption it is given.
const char* const kPage =
    "  object Bar: TProgressBar\n    Tag = 1\n  end\n"
    "  object Gauge1: TGauge\n    Tag = 1\n  end\n"
    "  object Live: TProgressBar\n    Tag = 100\n    Hint = 'PCT'\n  end\n"
    "  object LiveGauge: TGauge\n    Tag = 100\n    Hint = 'PCT'\n  end\n"
    "  object Other: TProgressBar\n    Position = 5\n  end\n"
    "  object Status: TStaticText\n    Tag = 1\n  end\n"
    "  object Title: TLabel\n    Caption = 'Installing $TITLE$'\n  end\n"
    "  object Info: TStaticText\n    Tag = 3\n    Caption = 'designed'\n  end\n"
    "  object Note: TStaticText\n    Caption = 'Note $TITLE$'\n  end\n"
    "  object Cancel: TButton\n    Tag = 3\n    Caption = 'Cancel'\n  end\n";

struct ProgressPage : Dialog {
  // style is declared before display, so the reference that display holds to it refers to a
  // constructed member.
  FakeStyle style;
  TProgressDisplay display{vars, texts, style};
  ProgressPage() : Dialog(kPage) {
    // The cancel request is shared across tests, so it is cleared both here and in the destructor,
    // and no test inherits one.
    SetCancelRequested(false);
    Set("TITLE", "Demo");
    bindings->Prepare();
  }
  ~ProgressPage() { SetCancelRequested(false); }
  bool Refresh(const std::string& text, bool publish, int64_t min, int64_t max, int64_t pos) {
    return display.Refresh(form.get(), text, publish, min, max, pos);
  }
  // Formats the bar as "min..max@position", so a whole bar can be compared as one string.
  std::string Bar(const char* name = "Bar") { return P(name, "Min") + ".." + P(name, "Max") + "@" + P(name, "Position"); }
  std::string Gauge(const char* name = "Gauge1") {
    return P(name, "MinValue") + ".." + P(name, "MaxValue") + "@" + P(name, "Progress");
  }
};

TEST(ProgressDisplay, TagOneControlsShowTextRangeAndPosition) {
  ProgressPage d;
  EXPECT_FALSE(d.Refresh("Copying", false, 0, 100, 50));
  EXPECT_EQ(d.Bar(), "0..100@50");
  EXPECT_EQ(d.Gauge(), "0..100@50");
  EXPECT_EQ(d.P("Status", "Caption"), "Copying");
  EXPECT_EQ(d.P("Other", "Position"), "5") << "a bar without a role is left alone";
  // Published totals beyond 31 bits, and a position past the total.
  PublishProgress(d.vars, "Big files", 0, 5000000000LL, 2500000000LL);
  // The text "$VOXL$" makes the refresh read the published text and numbers and ignore its own
  // arguments.
  d.Refresh("$VOXL$", false, 0, 0, 0);
  EXPECT_EQ(d.Bar(), "0..4882812@2441406");
  EXPECT_EQ(d.Gauge(), "0..4882812@2441406");
  EXPECT_EQ(d.P("Status", "Caption"), "Big files");
  // "$IGNORE$" leaves the caption as "Big files", while the position past the total is clamped to
  // the scaled maximum.
  PublishProgress(d.vars, "$IGNORE$", 0, 5000000000LL, 9400000000LL);
  d.Refresh("$VOXL$", false, 0, 0, 0);
  EXPECT_EQ(d.Bar(), "0..4882812@4882812") << "full, not wrapped to a negative position";
  EXPECT_EQ(d.P("Status", "Caption"), "Big files");
  PublishProgress(d.vars, "Starting", 0, 0, 0);
  d.Refresh("$VOXL$", false, 0, 0, 0);
  EXPECT_EQ(d.Bar(), "0..1@0") << "a range of 0 is an empty bar";
  // Position -1 keeps the published numbers.
  PublishProgress(d.vars, "Still", 0, 10, -1);
  d.Refresh("$VOXL$", false, 0, 0, 0);
  EXPECT_EQ(d.Bar(), "0..1@0");
  EXPECT_EQ(d.P("Status", "Caption"), "Still");
}

TEST(ProgressDisplay, LiveControlsFollowTheirVariable) {
  struct Case {
    const char* value;
    const char* bar;
  } cases[] = {{"42", "0..100@42"}, {"250", "0..100@100"}, {"none", "0..100@100"}, {"-5", "0..100@0"}};
  // Each value gets a fresh page, so no case depends on the bar left behind by another; a value
  // that is not a number is expected to leave a full bar.
  for (const Case& c : cases) {
    ProgressPage d;
    d.Set("PCT", c.value);
    d.Refresh("x", false, 0, 100, 1);
    EXPECT_EQ(d.Bar("Live"), c.bar) << c.value;
    EXPECT_EQ(d.Gauge("LiveGauge"), c.bar) << c.value;
  }
}

TEST(ProgressDisplay, CaptionsFollowTheVariablesAndRulesRun) {
  ProgressPage d;
  // The rule checks the bar's position, so it can disable Cancel only if the bar was set to 100
  // before the rules ran.
  d.form->SetRules({"IF (Bar.Position = 100)  THEN  Cancel.Enabled := False;"});
  d.Set("TITLE", "Other");
  d.Set("PCT", "1");
  // The test expects Title to have its OnClick handler Label1Click after the refresh, even though
  // its handlers were detached here.
  d.C("Title").DetachHandlers();
  d.C("Info").SetProp("Caption", "1,024 KB");
  d.Refresh("Done", false, 0, 100, 100);
  EXPECT_EQ(d.P("Title", "Caption"), "Installing Other");
  EXPECT_EQ(d.P("Note", "Caption"), "Note Other");
  EXPECT_EQ(d.P("Info", "Caption"), "1,024 KB") << "information texts keep what they show";
  EXPECT_EQ(d.C("Title").AttachedHandler("OnClick"), "Label1Click");
  EXPECT_EQ(d.C("Cancel").AttachedHandler("OnClick"), "Button1Click");
  EXPECT_EQ(d.P("Cancel", "Enabled"), "False") << "the rules ran after the bar was set";
}

TEST(ProgressDisplay, CancelFlagIsPublishedAlsoWhenSilent) {
  struct Case {
    bool silent, cancel, publish;
    const char* published;
    const char* bar;
  } cases[] = {
      {false, true, true, "TRUE", "0..100@30"},   {false, false, true, "FALSE", "0..100@30"},
      {false, true, false, "unset", "0..100@30"}, {true, true, true, "TRUE", "0..100@0"},
      {true, false, true, "FALSE", "0..100@0"},
  };
  for (const Case& c : cases) {
    ProgressPage d;
    d.vars.SetValue("VOXL_thCancelled", "unset");
    d.vars.SetSilent(c.silent);
    SetCancelRequested(c.cancel);
    // Refresh returns the cancel request; VOXL_thCancelled keeps "unset" unless publish is true,
    // and in silent mode the flag is still published while the bar keeps 0..100@0 and Status keeps
    // an empty caption.
    EXPECT_EQ(d.Refresh("Text", c.publish, 0, 100, 30), c.cancel);
    EXPECT_EQ(d.Get("VOXL_thCancelled"), c.published);
    EXPECT_EQ(d.Bar(), c.bar) << "silent: no control is touched";
    EXPECT_EQ(d.P("Status", "Caption"), c.silent ? "" : "Text");
  }
  EXPECT_EQ(CancelRequested(), 1);
}

TEST(ProgressDisplay, TickRefreshesOnlyWhileBusy) {
  ProgressPage d;
  PublishProgress(d.vars, "Worker", 0, 200, 50);
  SetCancelRequested(true);
  d.vars.SetValue("VOXL_thCancelled", "FALSE");
  // Outside any busy scope the tick does nothing: the bar keeps its design range and the cancel
  // flag is not published.
  d.display.Tick(d.form.get());
  EXPECT_EQ(d.Bar(), "0..100@0");
  EXPECT_EQ(d.Get("VOXL_thCancelled"), "FALSE");
  {
    TBusyScope busy;
    {
      // The inner scope ends at once, yet ProgressBusy stays true because the outer scope is still
      // open.
      TBusyScope nested;
    }
    EXPECT_TRUE(ProgressBusy()) << "scopes nest";
    // While busy, the tick takes the worker's published numbers and text, and publishes the
    // pending cancel as "TRUE".
    d.display.Tick(d.form.get());
    EXPECT_EQ(d.Bar(), "0..200@50");
    EXPECT_EQ(d.P("Status", "Caption"), "Worker");
    EXPECT_EQ(d.Get("VOXL_thCancelled"), "TRUE") << "the worker learns of the cancel";
    d.display.Tick(nullptr);  // no current dialog: the cancel is still published
  }
  EXPECT_FALSE(ProgressBusy());
}

TEST(ProgressDisplay, MarqueeModeAndItsEmulation) {
  ProgressPage d;
  d.Refresh("a", false, 0, 100, 40);
  d.Set("PROGRESSMODE", "MARQUEE");
  // In marquee mode only the Tag 1 bar gets the style, and the position stays at 40 from the
  // earlier refresh.
  d.Refresh("a", false, 0, 100, 70);
  EXPECT_EQ(d.style.marquee, std::set<std::string>{"Bar"}) << "only the Tag 1 bar";
  EXPECT_EQ(d.P("Bar", "Position"), "40") << "a marquee ignores positions";
  d.Refresh("a", false, 0, 100, 80);
  EXPECT_EQ(d.style.changes, 1) << "the style is added once";
  // Clearing PROGRESSMODE removes the style, and the next position, 90, is shown again.
  d.Set("PROGRESSMODE", "");
  d.Refresh("a", false, 0, 100, 90);
  EXPECT_TRUE(d.style.marquee.empty());
  EXPECT_EQ(d.P("Bar", "Position"), "90");
  // Before Windows XP the position walks by itself, one step every tenth refresh.
  d.style.capable = false;
  d.Set("PROGRESSMODE", "MARQUEE");
  int counter = d.display.MarqueeCounter();
  // Twenty refreshes are two full steps of ten: the bar walks from 90 to 92 whatever position is
  // passed, and the counter returns to its starting value.
  for (int i = 0; i < 20; ++i) d.Refresh("a", false, 0, 100, 10);
  EXPECT_EQ(d.display.MarqueeCounter(), counter);
  EXPECT_EQ(d.P("Bar", "Position"), "92");
  EXPECT_TRUE(d.style.marquee.empty());
}

TEST(ProgressDisplay, LineWatchSeesChangesOfProgressAndText) {
  TVariableManager v(false);
  v.DefineVariable("PROGRESS", "0", "Test");
  v.DefineVariable("PROGRESSTEXT", "", "Test");
  TLineProgressWatch w;
  // The watch starts from the current values, so nothing has changed before the first SetValue.
  EXPECT_FALSE(w.Changed(v)) << "the initial values";
  struct Step {
    const char *progress, *text;
    bool changed;
    int position;
  } steps[] = {{"50", "", true, 50}, {"50", "", false, 0}, {"50", "Copying", true, 50},
               {"abc", "Copying", true, 100}, {"120", "Copying", true, 100}, {"120", "Copying", false, 0}};
  for (const Step& s : steps) {
    v.SetValue("PROGRESS", s.progress);
    v.SetValue("PROGRESSTEXT", s.text);
    auto c = w.Changed(v);
    ASSERT_EQ(c.has_value(), s.changed) << s.progress << "/" << s.text;
    if (c) {
      EXPECT_EQ(c->position, s.position);
      EXPECT_EQ(c->text, s.text);
    }
  }
}

}  // namespace
}  // namespace tarn
