// Builds stub data from setup-project script text, for tests of the script engine.
#pragma once
#include <string>

#include "SetupProject.h"
#include "script/StubData.h"

inline tarn::TStubData StubFromScript(const std::string& script, const std::string& setup = "") {
  tarn::SetupProject p =
      tarn::ParseProject("[setup]\nproduct: {12345678-1111-2222-3333-444455556666}\ntitle: T\n" + setup +
                         "[script]\n" + script);
  tarn::CompleteProject(p);
  return tarn::ParseStubData(tarn::WriteStubData(p));
}
