/*
 * Holds the single launcher state, built on first use, and composes window captions from a title
 * and the logo flag.
 */
#include "script/LauncherState.h"

namespace tarn {

const char* const kCaptionSuffix = " - Tarnwickdale Wizard";

TLauncherState& Launcher() {
  static TLauncherState state;
  return state;
}

std::string WizardCaption(const std::string& title, bool logo) {
  if (logo) return title;
  if (title.empty()) return "Tarnwickdale Wizard";
  return title + kCaptionSuffix;
}

}  // namespace tarn
