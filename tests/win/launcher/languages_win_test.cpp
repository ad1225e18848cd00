// The language form `TSetLanguage` driven as a user would (from a second thread of
// the test), and the start-up language selection and per-line language change over
// a real support folder. Needs a display (xvfb-run).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/win32/WinFiles.h"
#include "script/BuiltinTexts.h"
#include "launcher/win32/LanguageForm.h"
#include "launcher/win32/LanguageSelection.h"
#include "script/LauncherState.h"
#include "script/Translations.h"
#include "script/CommandTable.h"
#include "variables/VariableManager.h"
#include "WinTestFiles.h"

using namespace tarn;

namespace {

std::string Text(HWND w) {
  char buf[1024] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

// What the user saw in the form, and the answer given.
struct Seen {
  bool found = false;
  std::string caption, label, ok, cancel, selected;
  std::vector<std::string> items;
  bool image1Visible = false, image2Visible = false;
  long centreDx = 0, centreDy = 0;
};

// Waits for the language form of this process, records it, selects `choose` (when
// not empty) and presses OK (`pressOk`) or Cancel. Gives up after a minute, or as
// soon as `*stop` is set (the code under test returned: a form that never showed).
std::thread Answer(Seen* seen, std::string choose, bool pressOk, const std::atomic<bool>* stop = nullptr) {
  return std::thread([=] {
    HWND w = nullptr;
    for (int i = 0; i < 600 && !w && !(stop && *stop); ++i) {
      HWND c = nullptr;
      while ((c = FindWindowExA(nullptr, c, "#32770", nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(c, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(c)) {
          w = c;
          break;
        }
      }
      if (!w) Sleep(100);
    }
    if (!w) return;
    seen->found = true;
    seen->caption = Text(w);
    seen->label = Text(GetDlgItem(w, TSetLanguage::kLabel1));
    seen->ok = Text(GetDlgItem(w, TSetLanguage::kBitBtn1));
    seen->cancel = Text(GetDlgItem(w, TSetLanguage::kBitBtn2));
    seen->image1Visible = IsWindowVisible(GetDlgItem(w, TSetLanguage::kImage1));
    seen->image2Visible = IsWindowVisible(GetDlgItem(w, TSetLanguage::kImage2));
    RECT r;
    GetWindowRect(w, &r);
    seen->centreDx = (r.left + r.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2;
    seen->centreDy = (r.top + r.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2;
    HWND combo = GetDlgItem(w, TSetLanguage::kLangCombo);
    LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char buf[256] = {};
      SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      seen->items.push_back(buf);
    }
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel >= 0 && sel < n) seen->selected = seen->items[static_cast<size_t>(sel)];
    if (!choose.empty()) {
      LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(choose.c_str()));
      SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    SendMessageA(GetDlgItem(w, pressOk ? TSetLanguage::kBitBtn1 : TSetLanguage::kBitBtn2), BM_CLICK, 0, 0);
  });
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

const std::string kGuid = "{11111111-2222-3333-4444-555555555555}";

TEST(LanguageForm, ShowsTheBuiltInTextsAndReturnsTheChoice) {
  ResetBuiltinTexts();
  TSetLanguage form;
  for (const char* n : {"German", "French", "Dutch"}) form.AddLanguage(n);
  form.SetItemIndex(1);
  Seen seen;
  std::atomic<bool> done{false};
  std::thread user = Answer(&seen, "Dutch", true, &done);
  TSetLanguage::TModalResult result = form.ShowModal();
  done = true;
  user.join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(result, TSetLanguage::TModalResult::Ok);
  EXPECT_EQ(form.Selected(), "Dutch");
  EXPECT_EQ(seen.caption, "Select Setup Language");
  EXPECT_EQ(seen.label, "Please select the language to use during the installation:");
  EXPECT_EQ(seen.ok, "&OK");
  EXPECT_EQ(seen.cancel, "&Cancel");
  EXPECT_EQ(seen.items, (std::vector<std::string>{"German", "French", "Dutch"}));  // listing order, unsorted
  EXPECT_EQ(seen.selected, "French");
  // Wine reports Windows 7 by default: the XP-and-later icon.
  EXPECT_TRUE(seen.image1Visible);
  EXPECT_FALSE(seen.image2Visible);
  EXPECT_LE(std::labs(seen.centreDx), 2);
  EXPECT_LE(std::labs(seen.centreDy), 2);
}

TEST(LanguageForm, CancelAndLoadedTexts) {
  // Texts from a language file replace the English ones on the form.
  std::string file;
  for (int i = 1; i <= kBuiltinTextCount; ++i) file += "text" + std::to_string(i) + "\r\n";
  LoadBuiltinTexts(file, "");
  TSetLanguage form;
  form.AddLanguage("German");
  form.SetItemIndex(0);
  Seen seen;
  std::atomic<bool> done{false};
  std::thread user = Answer(&seen, "", false, &done);
  TSetLanguage::TModalResult result = form.ShowModal();
  done = true;
  user.join();
  ResetBuiltinTexts();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(result, TSetLanguage::TModalResult::Cancel);
  EXPECT_EQ(form.Selected(), "German");  // unchanged by Cancel
  EXPECT_EQ(seen.caption, "text89");
  EXPECT_EQ(seen.label, "text90");
  EXPECT_EQ(seen.ok, "text38");
  EXPECT_EQ(seen.cancel, "text39");
}

class LanguageSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    support = tarn::test::FreshTempFolder("langsup");
    cache = tarn::test::FreshTempFolder("langcache");
    TLauncherState& st = Launcher();
    st.SupportFolder = support;
    st.BaseName = "setup";
    st.Silent = false;
    st.Stub = TStubData();
    st.Stub.Title = "Test Product";
    st.Stub.DefaultLanguage = "French";
    st.Stub.LanguageDialog = true;
    Variables().ClearVariables();
    Variables().DefineVariable("MAINTENANCE", "FALSE", kOriginBootstrap);
    Write("Test Product.mtx", Lines({kGuid, ""}));
    Write("translations.Original", Lines({"", "Hello"}));
    Write("translations.German", Lines({"", "Hallo"}));
    Write("translations.French", Lines({"", "Bonjour"}));
    Write("translations.Map", Lines({"map"}));
  }
  void TearDown() override {
    RemoveFolderTree(support);
    RemoveFolderTree(cache);
    Translations().Reset();
    SetLocalizer(nullptr);
    ResetBuiltinTexts();
  }
  void Write(const std::string& name, const std::string& text) { ASSERT_TRUE(WriteWholeFile(support + name, text)); }
  std::string Language() { return Variables().GetVariable("LANGUAGE"); }

  std::string support, cache;
};

TEST_F(LanguageSelection, FormPreselectsAndTheChoiceBecomesLanguage) {
  Seen seen;
  std::atomic<bool> done{false};
  std::thread user = Answer(&seen, "German", true, &done);
  TLanguageSelection r = SelectLanguageAtStartup(Launcher(), Variables(), cache, false);
  done = true;
  user.join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(r, TLanguageSelection::Chosen);
  EXPECT_EQ(seen.items.size(), 2u);  // German and French; Map and Original are no languages
  // The user's default language when it is offered, else the default language.
  std::string user_ = UserDefaultLanguageName();
  EXPECT_EQ(seen.selected, user_ == "German" ? "German" : "French");
  EXPECT_EQ(Language(), "German");
  // Nothing is translated before the first line's refresh loads the tables.
  EXPECT_EQ(LocalizeText("Hello", kGuid, 1), "Hello");
  RefreshLanguage(Launcher(), Variables());
  EXPECT_EQ(LocalizeText("Hello", kGuid, 1), "Hallo");
  EXPECT_EQ(Language(), "German");
}

TEST_F(LanguageSelection, CancelEndsTheRun) {
  Seen seen;
  std::atomic<bool> done{false};
  std::thread user = Answer(&seen, "", false, &done);
  TLanguageSelection r = SelectLanguageAtStartup(Launcher(), Variables(), cache, false);
  done = true;
  user.join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(r, TLanguageSelection::Cancelled);
}

TEST_F(LanguageSelection, WithoutTheFormOrTheKeyList) {
  struct Case {
    const char* what;
    bool silent, dialog, maintenance, patch, keyList, lanFile;
    const char* expected;
  };
  // The user locale of the test run decides the silent preselection between German and French.
  std::string silentChoice = UserDefaultLanguageName() == "German" ? "German" : "French";
  const Case cases[] = {
      {"silent: the preselection", true, true, false, false, true, false, silentChoice.c_str()},
      {"no dialog: the default language", false, false, false, false, true, false, "French"},
      {"no key list: untranslated", false, true, false, false, false, false, ""},
      {"maintenance: the cached .lan", false, true, true, false, true, true, "German"},
      {"patch: the cached .lan", false, true, false, true, true, true, "German"},
      {"maintenance without .lan: the default", false, true, true, false, true, false, "French"},
  };
  for (const auto& c : cases) {
    SetUp();
    Launcher().Silent = c.silent;
    Launcher().Stub.LanguageDialog = c.dialog;
    Variables().SetVariable("MAINTENANCE", c.maintenance ? "TRUE" : "FALSE", kOriginBootstrap);
    if (!c.keyList) DeleteFileA((support + "Test Product.mtx").c_str());
    if (c.lanFile) {
      ASSERT_TRUE(WriteWholeFile(cache + "setup.lan", "German\r\nignored\r\n"));
    }
    // No form may appear (a watcher cancels one that does).
    Seen seen;
    std::atomic<bool> stop{false};
    std::thread watcher = Answer(&seen, "", false, &stop);
    TLanguageSelection r = SelectLanguageAtStartup(Launcher(), Variables(), cache, c.patch);
    stop = true;
    watcher.join();
    EXPECT_FALSE(seen.found) << c.what;
    EXPECT_EQ(r, TLanguageSelection::Chosen) << c.what;
    EXPECT_EQ(Language(), c.expected) << c.what;
    TearDown();
  }
}

TEST_F(LanguageSelection, DefaultLanguageWithoutItsTableAndAnEmptyCacheFolder) {
  DeleteFileA((support + "translations.French").c_str());
  Launcher().Stub.LanguageDialog = false;
  EXPECT_EQ(SelectLanguageAtStartup(Launcher(), Variables(), cache, false), TLanguageSelection::Chosen);
  EXPECT_EQ(Language(), "");
  // Maintenance with no engine cache folder known reads no ".lan" beside the engine.
  Variables().SetVariable("MAINTENANCE", "TRUE", kOriginBootstrap);
  EXPECT_EQ(SelectLanguageAtStartup(Launcher(), Variables(), "", false), TLanguageSelection::Chosen);
  EXPECT_EQ(Language(), "");
}

TEST_F(LanguageSelection, RefreshSwitchesLanguagesAndBuiltInTexts) {
  Launcher().Stub.LanguageDialog = false;
  ASSERT_EQ(SelectLanguageAtStartup(Launcher(), Variables(), cache, false), TLanguageSelection::Chosen);
  ASSERT_EQ(Language(), "French");
  RefreshLanguage(Launcher(), Variables());
  EXPECT_EQ(LocalizeText("Hello", kGuid, 1), "Bonjour");
  // A command sets LANGUAGE: the next line's refresh loads German, with its built-in texts.
  std::string shared;
  for (int i = 1; i <= kBuiltinTextCount; ++i) shared += "de" + std::to_string(i) + "\r\n";
  Write("shared.translations.German", shared);
  Variables().SetVariable("LANGUAGE", "German", "Set Variable Action");
  RefreshLanguage(Launcher(), Variables());
  EXPECT_EQ(LocalizeText("Hello", kGuid, 1), "Hallo");
  EXPECT_EQ(BuiltinText(89), "de89");
  // An empty LANGUAGE keeps the loaded language.
  Variables().SetVariable("LANGUAGE", "", "Set Variable Action");
  RefreshLanguage(Launcher(), Variables());
  EXPECT_EQ(LocalizeText("Hello", kGuid, 1), "Hallo");
  // A language without a table: texts stay as written.
  Variables().SetVariable("LANGUAGE", "Klingon", "Set Variable Action");
  RefreshLanguage(Launcher(), Variables());
  EXPECT_EQ(LocalizeText("Hello", kGuid, 1), "Hello");
}

}  // namespace
