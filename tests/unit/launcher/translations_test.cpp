// Translation tables, Localize and its LOCMODE modes, the language change, and the
// choice of languages offered at start-up.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/BuiltinTexts.h"
#include "script/StubData.h"
#include "script/Translations.h"
#include "script/CommandTable.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {

const std::string kMsgGuid = "{11111111-2222-3333-4444-555555555555}";
const std::string kSetGuid = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
const std::string kVarKey = "PELLAMAR$GREETING$PELLAMAR";

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Key list: a MessageBox line with two slots, a Set Variable line with one slot,
// a localization variable with one slot.
std::map<std::string, std::string> Files() {
  return {
      {"Test Product.mtx", Lines({kMsgGuid, "", "", kSetGuid, "", kVarKey, ""})},
      {"translations.Original", Lines({"", "Hello", "Welcome to #PRODUCT#", "", "Ready", "", "Good day"})},
      {"translations.German", Lines({"", "Hallo", "Willkommen bei #PRODUCT#", "", "Bereit", "", "Guten Tag"})},
      {"translations.French", Lines({"", "Bonjour", "Bienvenue dans #PRODUCT#", "", "Prêt", "", "Bonne journée"})},
      // Cut short after the first key: the remaining keys have no entry.
      {"translations.Dutch", Lines({"", "Hallo (nl)"})},
      {"translations.Map", Lines({"map line"})},
  };
}

TSupportFileReader Reader(const std::map<std::string, std::string>& files) {
  return [files](const std::string& name) -> std::optional<std::string> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

TStubData StubWithMode(const std::string& mode) {
  TStubData s;
  s.Title = "Test Product";
  s.CompilerVarList.Add("PRODUCT");
  s.CompilerVarList.Add("Widget");
  if (!mode.empty()) {
    s.CompilerVarList.Add("LOCMODE");
    s.CompilerVarList.Add(mode);
  }
  return s;
}

class Localization : public ::testing::Test {
 protected:
  void SetUp() override { t.Reset(); }
  void Load(const std::string& language) {
    t.ChangeLanguage(language, "Test Product.mtx", Reader(Files()), nullptr);
  }
  TTranslations t;
};

TEST_F(Localization, ModesKeysAndSlots) {
  struct Case {
    const char* mode;
    std::string text, key;
    int slot;
    const char* expected;
  };
  const Case cases[] = {
      // No mode: every known key is translated, by key position + slot.
      {"", "Hello", kMsgGuid, 1, "Hallo"},
      {"", "Welcome to Widget", kMsgGuid, 2, "Willkommen bei Widget"},  // compiler variables substituted
      {"", "Ready", kSetGuid, 1, "Bereit"},
      {"", "Good day", kVarKey, 1, "Guten Tag"},
      {"", "Hello", "{11111111-2222-3333-4444-555555555555}", 1, "Hallo"},
      {"", "Hello", "{11111111-2222-3333-4444-55555555555a}", 1, "Hello"},  // unknown key
      {"", "Ready", "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}", 1, "Bereit"},  // key ignoring case
      {"", "Edited after the build", kMsgGuid, 1, "Hallo"},
      // NEWONLY: a text that differs from the untranslated one stays as it is.
      {"NEWONLY", "Hello", kMsgGuid, 1, "Hallo"},
      {"newonly", "Edited after the build", kMsgGuid, 1, "Edited after the build"},
      {"NEWONLY", "Welcome to #PRODUCT#", kMsgGuid, 2, "Willkommen bei Widget"},
      {"NEWONLY", "Welcome to Widget", kMsgGuid, 2, "Welcome to Widget"},
      // VARSONLY: only localization variable keys are translated.
      {"VARSONLY", "Hello", kMsgGuid, 1, "Hello"},
      {"VarsOnly", "Ready", kSetGuid, 1, "Ready"},
      {"VARSONLY", "Good day", kVarKey, 1, "Guten Tag"},
      // Any other mode behaves as no mode.
      {"EVERYTHING", "Ready", kSetGuid, 1, "Bereit"},
  };
  Load("German");
  for (const auto& c : cases) {
    TStubData stub = StubWithMode(c.mode);
    EXPECT_EQ(t.Localize(c.text, c.key, c.slot, stub), c.expected)
        << "mode " << c.mode << ", key " << c.key << ", slot " << c.slot;
  }
}

// Designed texts are keyed dialog name "." control name in the same key list, one slot each.
TEST_F(Localization, DesignedTexts) {
  auto files = Files();
  files["Test Product.mtx"] += Lines({"welcome.dfm.welcome.dfm", "", "welcome.dfm.Label1", ""});
  files["translations.German"] += Lines({"", "Willkommen", "", "Hallo #PRODUCT# $TITLE$"});
  t.ChangeLanguage("German", "Test Product.mtx", Reader(files), nullptr);
  TStubData stub = StubWithMode("");
  EXPECT_EQ(t.DesignedText("welcome.dfm", "welcome.dfm", stub), "Willkommen");
  // Compiler variables are substituted; script variables stay for the dialog's expansion.
  EXPECT_EQ(t.DesignedText("WELCOME.DFM", "label1", stub), "Hallo Widget $TITLE$");
  EXPECT_EQ(t.DesignedText("welcome.dfm", "Label2", stub), std::nullopt);
  EXPECT_EQ(t.DesignedText("", "Label1", stub), std::nullopt);
  EXPECT_EQ(t.DesignedText("welcome.dfm", "Label1", StubWithMode("VARSONLY")), std::nullopt);
  // A table cut short has no row for the key.
  t.ChangeLanguage("Dutch", "Test Product.mtx", Reader(files), nullptr);
  EXPECT_EQ(t.DesignedText("welcome.dfm", "Label1", stub), std::nullopt);
  t.SetCurrentLanguage("");
  EXPECT_EQ(t.DesignedText("welcome.dfm", "Label1", stub), std::nullopt);
}

TEST_F(Localization, NothingIsTranslatedWithoutACurrentLanguage) {
  TStubData stub = StubWithMode("");
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, stub), "Hello");
  Load("German");
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, stub), "Hallo");
  t.SetCurrentLanguage("");
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, stub), "Hello");
}

// Keys or slots outside the loaded tables leave the text unchanged and never read
// past a table.
TEST_F(Localization, OutsideTheTablesTheTextStays) {
  TStubData stub = StubWithMode("");
  TStubData newOnly = StubWithMode("NEWONLY");
  // A language without a table file: empty table.
  Load("Klingon");
  EXPECT_EQ(t.CurrentLanguage(), "Klingon");
  EXPECT_EQ(t.LanguageEntryCount(), 0u);
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, stub), "Hello");
  EXPECT_EQ(t.Localize("Good day", kVarKey, 1, stub), "Good day");
  // A table shorter than the key list.
  Load("Dutch");
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, stub), "Hallo (nl)");
  EXPECT_EQ(t.Localize("Welcome", kMsgGuid, 2, stub), "Welcome");
  EXPECT_EQ(t.Localize("Good day", kVarKey, 1, stub), "Good day");
  // Slots beyond the last key's entries, and negative slots.
  Load("German");
  EXPECT_EQ(t.Localize("x", kVarKey, 1, stub), "Guten Tag");
  EXPECT_EQ(t.Localize("x", kVarKey, 2, stub), "x");
  EXPECT_EQ(t.Localize("x", kVarKey, 1000000, stub), "x");
  EXPECT_EQ(t.Localize("x", kMsgGuid, -1, stub), "x");
  // NEWONLY with an original table shorter than the language table.
  std::map<std::string, std::string> files = Files();
  files["translations.Original"] = Lines({"", "Hello"});
  files["translations.Italian"] = files["translations.German"];
  t.ChangeLanguage("Italian", "Test Product.mtx", Reader(files), nullptr);
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, newOnly), "Hallo");
  EXPECT_EQ(t.Localize("Ready", kSetGuid, 1, newOnly), "Ready");
  EXPECT_EQ(t.Localize("Ready", kSetGuid, 1, stub), "Bereit");
  // No key list at all.
  files.erase("Test Product.mtx");
  files["translations.Swedish"] = files["translations.German"];
  t.ChangeLanguage("Swedish", "Test Product.mtx", Reader(files), nullptr);
  EXPECT_EQ(t.KeyCount(), 0u);
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, stub), "Hello");
}

TEST_F(Localization, LanguageChange) {
  TStubData stub = StubWithMode("");
  std::vector<std::string> reads;
  std::map<std::string, std::string> files = Files();
  files["shared.translations.French"] = "french built-in texts";
  std::vector<std::string> builtin;
  auto read = [&](const std::string& name) -> std::optional<std::string> {
    reads.push_back(name);
    return Reader(files)(name);
  };
  auto texts = [&](const std::string& text) { builtin.push_back(text); };

  EXPECT_EQ(t.LastLoadedLanguage(), "ZILCH");
  EXPECT_FALSE(t.ChangeLanguage("", "Test Product.mtx", read, texts));  // empty LANGUAGE: nothing
  EXPECT_TRUE(reads.empty());

  EXPECT_TRUE(t.ChangeLanguage("German", "Test Product.mtx", read, texts));
  EXPECT_EQ(reads, (std::vector<std::string>{"translations.Map", "translations.German", "translations.Original",
                                             "Test Product.mtx", "shared.translations.German"}));
  EXPECT_TRUE(builtin.empty());  // no shared file for German
  EXPECT_EQ(t.CurrentLanguage(), "German");
  EXPECT_EQ(t.LastLoadedLanguage(), "German");
  EXPECT_EQ(t.MapEntryCount(), 1u);
  EXPECT_EQ(t.KeyCount(), 7u);
  EXPECT_EQ(t.OriginalEntryCount(), 7u);
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, stub), "Hallo");

  reads.clear();
  EXPECT_FALSE(t.ChangeLanguage("German", "Test Product.mtx", read, texts));  // same language: no reload
  EXPECT_TRUE(reads.empty());

  // Setting LANGUAGE to another language switches every later translation.
  EXPECT_TRUE(t.ChangeLanguage("French", "Test Product.mtx", read, texts));
  EXPECT_EQ(t.Localize("Hello", kMsgGuid, 1, stub), "Bonjour");
  EXPECT_EQ(builtin, std::vector<std::string>{"french built-in texts"});

  // A failure while loading clears the current language; the run goes on untranslated.
  auto failing = [](const std::string& name) -> std::optional<std::string> {
    if (name == "translations.Original") throw std::runtime_error("read error");
    return std::string("x\r\n");
  };
  EXPECT_TRUE(t.ChangeLanguage("Spanish", "Test Product.mtx", failing, texts));
  EXPECT_EQ(t.CurrentLanguage(), "");
  EXPECT_EQ(t.LastLoadedLanguage(), "Spanish");
  EXPECT_EQ(t.Localize("Bonjour", kMsgGuid, 1, stub), "Bonjour");
}

TEST(Translations, ResetStartsFromZilch) {
  TTranslations t;
  t.ChangeLanguage("German", "Test Product.mtx", Reader(Files()), nullptr);
  t.Reset();
  EXPECT_EQ(t.CurrentLanguage(), "");
  EXPECT_EQ(t.LastLoadedLanguage(), "ZILCH");
  EXPECT_EQ(t.KeyCount(), 0u);
  EXPECT_EQ(t.LanguageEntryCount(), 0u);
}

// The installed localizer is what every command's localized parameter goes through:
// "Set Variable" (parameter 2) and "Localization Variable" (its variable key), run
// from the portable command table.
TEST(Translations, CommandsTranslateThroughTheInstalledLocalizer) {
  TCommandTable table;
  RegisterPortableCommands(table);
  auto run = [&](const TStubData& base, const std::string& command, const std::string& guid,
                 const std::vector<std::string>& params) {
    TStubData stub = base;
    stub.CommandList.Add(command);
    stub.CommandIdList.Add(guid);
    stub.DisabledList.Add("");
    stub.ParameterList.Add(guid);
    for (const auto& p : params) stub.ParameterList.Add(p);
    TCommandContext c(stub, Variables(), 0);
    table.Find(command)->handler(c);
  };
  for (const char* mode : {"", "VARSONLY"}) {
    TStubData stub = StubWithMode(mode);
    Translations().Reset();
    InstallLocalizer(stub);
    Translations().ChangeLanguage("French", "Test Product.mtx", Reader(Files()), nullptr);
    run(stub, "Set Variable", kSetGuid, {"STATE", "Ready"});
    run(stub, "Localization Variable", "{00000000-0000-0000-0000-000000000001}", {"$GREETING$", "Good day"});
    EXPECT_EQ(Variables().GetVariable("STATE"), *mode ? "Ready" : "Prêt") << mode;
    EXPECT_EQ(Variables().GetVariable("GREETING"), "Bonne journée") << mode;
  }
  Translations().Reset();
  SetLocalizer(nullptr);
}

TEST(Translations, LanguagesOfferedAndPreselected) {
  TLanguageChoice c = ChooseLanguages({"translations.German", "translations.Map", "translations.ORIGINAL",
                                       "translations.French", "shared.translations.French",
                                       "translations.shared", "translations.Portugese (Brazil)"},
                                      "French");
  EXPECT_EQ(c.names, (std::vector<std::string>{"German", "French", "Portugese (Brazil)"}));
  EXPECT_TRUE(c.defaultPresent);
  EXPECT_FALSE(ChooseLanguages({"translations.German"}, "French").defaultPresent);
  EXPECT_TRUE(ChooseLanguages({"translations.Map", "translations.Original"}, "French").names.empty());

  struct Case {
    const char* user;
    const char* def;
    int expected;
  };
  const std::vector<std::string> names = {"German", "French", "Dutch"};
  const Case cases[] = {
      {"German", "French", 0}, {"dutch", "French", 2}, {"", "French", 1}, {"Thai", "FRENCH", 1},
      {"Thai", "Danish", 0},   {"", "", 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(PreselectLanguage(names, k.user, k.def), k.expected) << k.user << "/" << k.def;
  EXPECT_EQ(PreselectLanguage({}, "German", "French"), -1);
}

}  // namespace
