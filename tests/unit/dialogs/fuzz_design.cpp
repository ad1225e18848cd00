// libFuzzer target over the design reader: any input is either refused with
// TDesignError or read into a tree that writes back to a stream reading to the
// same tree, and that loads into the component model and prints as text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FormText.h"
#include "dialogs/Components.h"
#include "dialogs/DesignStream.h"
#include "dialogs/DialogRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tarn::TDesignResource res;
  try {
    res = tarn::ReadDesignFile(bytes);
  } catch (const tarn::TDesignError&) {
    return 0;
  }
  std::string once = tarn::WriteDesignStream(res.root);
  std::string twice = tarn::WriteDesignStream(tarn::ReadDesignStream(once));
  if (once != twice) std::abort();
  try {
    auto form = tarn::BuildModelForm(res.root);
    // Rules made of the input's own names exercise property access by name.
    std::vector<std::string> rules;
    for (size_t i = 0; i < form->ComponentCount() && i < 8; ++i) {
      std::string n = form->ComponentAt(i)->Name();
      rules.push_back("IF (" + n + ".Caption = )  THEN  " + n + ".Tag := " + n + ".Caption;");
    }
    form->SetRules(rules);
    tarn::EvaluateRules(*form);
  } catch (const tarn::TDesignError&) {
  }
  try {
    tarn::PrintFormText(res.root);
  } catch (const tarn::FormTextError&) {
  }
  return 0;
}
