// A worker thread publishing into the store while the main thread expands,
// reads, exports and defines must neither corrupt the store nor race (this
// test is also built with ThreadSanitizer: variables_tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "variables/VariableManager.h"

using namespace tarn;

TEST(VariableStoreConcurrency, WorkerPublishesWhileMainExpands) {
  TVariableManager s(true);
  s.SetValue("VOXL_thProgress", "0");
  s.SetValue("VOXL_thProgressText", "");
  s.SetValue("VOXL_thFinished", "FALSE");
  s.SetValue("TITLE", "Acme");
  constexpr int kSteps = 20000;

  std::atomic<bool> go{false};
  std::thread worker([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 1; i <= kSteps; ++i) {
      s.SetValue("VOXL_thProgress", std::to_string(i));
      s.SetValue("VOXL_thProgressText", "Copying file " + std::to_string(i) + " of $TITLE$");
      s.Modify("WORKER_COUNT", [](const std::string* old) {
        return std::to_string(old ? std::stoi(*old) + 1 : 1);
      });
      if (i % 1000 == 0) s.SetValue("WORKER_" + std::to_string(i), "x");
    }
    s.SetValue("VOXL_thFinished", "TRUE");
  });

  go.store(true);
  int lastProgress = 0;
  int rounds = 0;
  while (s.GetValue("VOXL_thFinished") != "TRUE" || rounds < 10) {
    ++rounds;
    std::string text = s.Expand("$VOXL_thProgress$|$VOXL_thProgressText$|$TITLE$");
    // Each reference is one consistent value (values may change between references).
    size_t bar1 = text.find('|');
    ASSERT_NE(bar1, std::string::npos);
    int progress = std::stoi(text.substr(0, bar1));
    EXPECT_GE(progress, lastProgress);  // one writer: values only grow
    lastProgress = progress;
    EXPECT_EQ(text.substr(text.size() - 5), "|Acme");
    s.DefineVariable("MAIN_" + std::to_string(rounds % 50), text, "Initialization");
    if (rounds % 64 == 0) {
      std::vector<std::string> pairs;
      s.ExportPairs(pairs);
      EXPECT_EQ(pairs.size() % 2, 0u);
    }
  }
  worker.join();
  EXPECT_EQ(s.GetValue("VOXL_thProgress"), std::to_string(kSteps));
  EXPECT_EQ(s.GetInteger("WORKER_COUNT", -1), kSteps);
  EXPECT_EQ(s.Expand("$VOXL_thProgressText$"), "Copying file " + std::to_string(kSteps) + " of Acme");
  for (int i = 1000; i <= kSteps; i += 1000) EXPECT_TRUE(s.Exists("worker_" + std::to_string(i)));
}
