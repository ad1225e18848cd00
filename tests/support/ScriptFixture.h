// Builds stub data from setup-project script text, for tests of the script engine.
#pragma once
#include <string>

#include "SetupProject.h"
#include "launcher/Composition.h"
#include "script/StubData.h"

// The process-wide command table as the authoring tools see it (the portable
// catalog and handlers), composed once per test process; tests may add their own
// commands to it afterwards.
inline void ComposePortableCommandsOnce() {
  static bool composed = (tarn::ComposeCommands(), true);
  (void)composed;
}

// Also composes the commands: the script check and the loop read them.
inline tarn::TStubData StubFromScript(const std::string& script, const std::string& setup = "") {
  tarn::SetupProject p =
      tarn::ParseProject("[setup]\nproduct: {12345678-1111-2222-3333-444455556666}\ntitle: T\n" + setup +
                         "[script]\n" + script);
  ComposePortableCommandsOnce();
  tarn::CompleteProject(p);
  return tarn::ParseStubData(tarn::WriteStubData(p));
}
