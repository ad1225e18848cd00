// Publishing work progress through the thread variables: the markers that keep
// parts of the state ($VOXL$ re-publishes, position -1 keeps range and position,
// $IGNORE$ keeps the text) and the cancel flag.
#include <gtest/gtest.h>

#include "variables/ThreadProgress.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {

// Holds the four published variables as strings, so one comparison per field covers the whole
// progress state after a publish.
struct TState {
  std::string text, min, max, pos;
};

// Reads text, min, max and position in the same order as the TState fields, because the braced
// return binds them by position.
TState Read(const TVariableManager& s) {
  return {s.GetVariable("VOXL_thProgressText"), s.GetVariable("VOXL_thMin"), s.GetVariable("VOXL_thMax"),
          s.GetVariable("VOXL_thProgress")};
}

}  // namespace

TEST(ThreadProgress, MarkersKeepPartsOfTheState) {
  struct Case {
    const char* name;
    const char* text;
    int64_t min, max, pos;
    TState expected;
  };
  // Columns are name, text, min, max, position, then the expected state. The first case uses
  // values above 2^32 (5000000000) to show the 64-bit numbers are published whole. The other cases
  // expect the seeded 1/100/40 and "Start" to survive exactly where a marker applies, for example
  // 0..7 being dropped when the position is -1.
  const Case cases[] = {
      {"everything", "Copying", 0, 5000000000LL, 2500000000LL, {"Copying", "0", "5000000000", "2500000000"}},
      {"position -1 keeps the numbers", "Registering", 0, 7, -1, {"Registering", "1", "100", "40"}},
      {"$IGNORE$ keeps the text", "$IGNORE$", 0, 10, 3, {"Start", "0", "10", "3"}},
      {"$VOXL$ re-publishes", "$VOXL$", 9, 9, 9, {"Start", "1", "100", "40"}},
  };
  for (const Case& c : cases) {
    // A fresh manager per case, seeded with the same baseline, so a marker can be judged only
    // against values this case did not publish.
    TVariableManager s(true);
    s.SetValue("VOXL_thProgressText", "Start");
    s.SetValue("VOXL_thMin", "1");
    s.SetValue("VOXL_thMax", "100");
    s.SetValue("VOXL_thProgress", "40");
    PublishProgress(s, c.text, c.min, c.max, c.pos);
    TState got = Read(s);
    EXPECT_EQ(got.text, c.expected.text) << c.name;
    EXPECT_EQ(got.min, c.expected.min) << c.name;
    EXPECT_EQ(got.max, c.expected.max) << c.name;
    EXPECT_EQ(got.pos, c.expected.pos) << c.name;
  }
}

// An unset flag and "FALSE" both read as not cancelled. Only the "TRUE" text is shown to cancel.
TEST(ThreadProgress, CancelledOnlyWhenTheFlagIsTrue) {
  TVariableManager s(true);
  EXPECT_FALSE(WorkCancelled(s));
  s.SetValue("VOXL_thCancelled", "FALSE");
  EXPECT_FALSE(WorkCancelled(s));
  s.SetValue("VOXL_thCancelled", "TRUE");
  EXPECT_TRUE(WorkCancelled(s));
}
