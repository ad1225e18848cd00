#include "variables/ThreadProgress.h"

#include "common/Strings.h"
#include "variables/PredefinedVariables.h"
#include "variables/VariableManager.h"

namespace tarn {

void PublishProgress(TVariableManager& vars, const std::string& text, int64_t minimum, int64_t maximum,
                     int64_t position) {
  std::string t = text;
  if (t == "$VOXL$") {
    t = vars.GetVariable(kThProgressText);
    position = ParseInt64(Trim(vars.GetVariable(kThProgress))).value_or(0);
    maximum = ParseInt64(Trim(vars.GetVariable(kThMax))).value_or(0);
    minimum = ParseInt64(Trim(vars.GetVariable(kThMin))).value_or(0);
  }
  auto put = [&vars](const char* name, const std::string& value) {
    vars.Modify(name, [&value](const std::string*) { return value; });
  };
  if (position != -1) {
    put(kThMax, IntToStr(maximum));
    put(kThMin, IntToStr(minimum));
    put(kThProgress, IntToStr(position));
  }
  if (t != "$IGNORE$") put(kThProgressText, t);
}

bool WorkCancelled(const TVariableManager& vars) { return vars.GetVariable(kThCancelled) == "TRUE"; }

}  // namespace tarn
