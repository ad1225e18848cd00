/*
 * Tests the launcher's built-in texts, the language name and id lookups, and the wizard caption.
 * The built-in texts are shared state, so the test resets them before and after it loads blocks.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/BuiltinTexts.h"
#include "script/LauncherState.h"
#include "script/Languages.h"

using namespace tarn;

namespace {
// Builds 115 lines numbered from 1, so line n reads as the prefix followed by n, as in de3.
std::string Block(const std::string& prefix) {
  std::string s;
  for (int i = 1; i <= 115; ++i) s += prefix + std::to_string(i) + "\r\n";
  return s;
}
}  // namespace

TEST(BuiltinTexts, DefaultsAndLanguageFileBlocks) {
  ResetBuiltinTexts();
  EXPECT_EQ(BuiltinText(2), "Setup resource not found");
  EXPECT_EQ(BuiltinText(5), "Runtime error in install: ");
  EXPECT_EQ(BuiltinText(115), "Entire feature will be &unavailable");
  EXPECT_EQ(BuiltinText(0), "");
  // Unnamed block, then German and French; the French user stops at French.
  LoadBuiltinTexts(Block("en") + "German\r\n" + Block("de") + "French\r\n" + Block("fr") + "Dutch\r\n" +
                       Block("nl"),
                   "french");
  // The block name matches ignoring case, and reading stops there, so the Dutch block after French
  // never replaces it.
  EXPECT_EQ(BuiltinText(2), "fr2");
  EXPECT_EQ(BuiltinText(95), "");  // lines 91 to 111 are ignored: the default (empty) stays
  // No matching block: the last block read stays in force.
  LoadBuiltinTexts(Block("en") + "German\r\n" + Block("de"), "Swedish");
  EXPECT_EQ(BuiltinText(3), "de3");
  ResetBuiltinTexts();
  EXPECT_EQ(BuiltinText(3), "Setup resource decompression failure");
}

TEST(Languages, NamesAndIdentifiers) {
  // 1036 resolves to French even though the callback returns nothing for it, 3084 takes the
  // callback's answer, and the empty answer for 2057 gives an empty name.
  auto english = [](int id) -> std::string { return id == 3084 ? "French" : id == 2057 ? "English" : ""; };
  EXPECT_EQ(LanguageIdOfName("german"), "1031");
  // An unknown name falls back to 1033.
  EXPECT_EQ(LanguageIdOfName("Klingon"), "1033");
  EXPECT_EQ(LanguageNameOfId("1036", english), "French");
  EXPECT_EQ(LanguageNameOfId("3084", english), "French");
  EXPECT_EQ(LanguageNameOfId("2057", english), "");
}

TEST(Caption, WizardCaption) {
  EXPECT_EQ(WizardCaption("Hello", false), "Hello - Tarnwickdale Wizard");
  EXPECT_EQ(WizardCaption("", false), "Tarnwickdale Wizard");
  // With the second argument true, the title stands alone with no suffix.
  EXPECT_EQ(WizardCaption("Hello", true), "Hello");
  EXPECT_EQ(WizardCaption("", true), "");
}
