// Script throughput: a 10,000-line script of quick commands (Set Variable, If,
// Mathematics, GoTo back in a loop).
//   bench_script project ITERATIONS   prints the setup project (for pack + Wine)
//   bench_script native ITERATIONS    runs it through the portable core (no Win32
//                                     per-line refresh) and prints lines per second
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "launcher/Composition.h"
#include "SetupProject.h"
#include "script/StubData.h"
#include "script/ScriptState.h"
#include "script/mscriptexec.h"
#include "variables/VariableManager.h"

namespace {

constexpr int kScriptLines = 10000;

std::string Project(int iterations) {
  std::string s =
      "[setup]\nproduct: {B0B0B0B0-1111-2222-3333-444455556666}\ntitle: Script bench\noutput: setup\n"
      "package: dummy.msi\n\n[script]\n"
      "Set Variable: I, 0\nSet Variable: X, 0\nSet Variable: Y, 0\nMathematics: 0, 0, 0, Z\n"
      "Label: TOP\nMathematics: $I$, 1, 0, I\n";
  int lines = 6;
  int k = 0;
  while (lines + 7 + 4 <= kScriptLines) {
    s += "Set Variable: X, $I$-" + std::to_string(k++) + "\n";
    s += "If: X, 0, nope, FALSE\n  Set Variable: Y, 1\nElse\n  Mathematics: $I$, 3, 2, Z\nEnd\n";
    s += "Comment: step\n";
    lines += 7;
  }
  s += "If: I, 2, " + std::to_string(iterations - 1) + ", TRUE\n  GoTo Label: TOP\nEnd\n";
  lines += 3;
  while (lines < kScriptLines - 1) {
    s += "Comment: pad\n";
    ++lines;
  }
  s += "Terminate with Exit Code: 0\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  tarn::ComposeCommands();  // the script check reads the command catalog
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_script project|native ITERATIONS\n");
    return 2;
  }
  std::string mode = argv[1];
  int iterations = std::atoi(argv[2]);
  if (mode == "project") {
    std::cout << Project(iterations);
    return 0;
  }
  tarn::SetupProject p = tarn::ParseProject(Project(iterations));
  tarn::CompleteProject(p);
  tarn::TStubData stub = tarn::ParseStubData(tarn::WriteStubData(p));
  tarn::TVariableManager& store = tarn::Variables();
  if (!tarn::CheckScript(stub, store, &tarn::ScriptState().ReachMarks).Ok()) return 1;
  store.ClearVariables();
  tarn::BuildLabelTable(stub);
  long long lines = 0;
  tarn::TLoopHooks hooks;
  hooks.perLine = [&lines](size_t) {
    ++lines;
    return true;
  };
  auto t0 = std::chrono::steady_clock::now();
  tarn::RunScriptLoop(stub, store, hooks);
  double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("lines=%lld seconds=%.3f lines_per_second=%.0f\n", lines, sec, lines / sec);
  return 0;
}
