/*
 * Keeps one run state for the whole process and feeds its property lists. Every marked property
 * goes both to the parallel name/value queue and to the alternating pair list, after
 * TextToNewlineMarker. Exit clean-up steps are kept once each, in order of first registration.
 */
#include "script/ScriptState.h"

#include "variables/VariableManager.h"

namespace tarn {

TScriptState& ScriptState() {
  static TScriptState state;
  return state;
}

void SetInstallerProperty(const std::string& name, const std::string& value) {
  TScriptState& s = ScriptState();
  s.PropertyQueueNames.push_back(name);
  s.PropertyQueueValues.push_back(TextToNewlineMarker(value));
}

void AddPropertyPair(const std::string& name, const std::string& value) {
  TScriptState& s = ScriptState();
  s.PropertyPairs.push_back(TextToNewlineMarker(name));
  s.PropertyPairs.push_back(TextToNewlineMarker(value));
}

void MarkProperty(const std::string& name, const std::string& value) {
  SetInstallerProperty(name, value);
  AddPropertyPair(name, value);
}

}  // namespace tarn

namespace tarn {
namespace {
std::vector<void (*)()>& CleanupSteps() {
  static std::vector<void (*)()> steps;
  return steps;
}
}  // namespace

void AddExitCleanup(void (*step)()) {
  for (auto s : CleanupSteps())
    if (s == step) return;
  CleanupSteps().push_back(step);
}

void RunExitCleanup() {
  for (auto s : CleanupSteps()) {
    // A step that throws is swallowed, so the later steps still run.
    try {
      s();
    } catch (...) {
    }
  }
}
}  // namespace tarn
