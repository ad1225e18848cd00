// Fuzz target over what the launcher reads from files a user may have tampered
// with: the program image's section table, the stub data behind it (whole and as a
// prefix read in steps), the command line, the built-in text block and the
// translation tables.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/BuiltinTexts.h"
#include "script/CommandLine.h"
#include "script/StubData.h"
#include "script/Translations.h"

using namespace tarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)ComputeStubSize(data, size);
  try {
    TStubData d = ParseStubData(in);
    for (size_t i = 0; i < d.LineCount(); ++i) {
      (void)d.LineParameter(i, 1);
      (void)d.CommandHeader(i);
    }
    (void)d.SubstituteCompilerVariables(in.substr(0, 64));
    (void)d.WebPassword("block");
    (void)d.ComponentSize("VOXL-PREDEF-COMPONENT");
  } catch (const StubDataError&) {
  }
  for (size_t cut : {size / 3, size / 2, size}) {
    try {
      (void)ParseStubDataPrefix(in.substr(0, cut), cut == size);
    } catch (const StubDataError&) {
    }
  }
  (void)ParseCommandLine(std::string(in.substr(0, 512)));
  LoadBuiltinTexts(in, "German");
  // Translation tables: the input split into the four files the language change reads.
  TTranslations t;
  std::string text(in);
  auto part = [&](size_t k) { return text.substr(text.size() * k / 4, text.size() / 4); };
  t.ChangeLanguage("German", "keys", [&](const std::string& name) -> std::optional<std::string> {
    if (name == "translations.Map") return part(0);
    if (name == "translations.German") return part(1);
    if (name == "translations.Original") return part(2);
    if (name == "keys") return part(3);
    return std::nullopt;
  }, [](const std::string&) {});
  TStubData empty;
  for (int slot = 0; slot < 4; ++slot) (void)t.Localize("text", text.substr(0, 38), slot, empty);
  return 0;
}
