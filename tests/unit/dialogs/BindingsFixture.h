// Shared by the control-binding tests: a model dialog with its bindings, over
// a stand-in for the system and the component table.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "FormText.h"
#include "common/Strings.h"
#include "dialogs/DialogBindings.h"
#include "script/BuiltinTexts.h"

namespace tarn::bindings_test {

// The system as the bindings see it: folders and files by name (compared
// ignoring case, as Windows does), answers of the user, component facts.
struct FakeHost : IDialogHost {
  std::set<std::string> folders, files;  // upper-cased, folders without trailing backslash
  bool answerYes = false;
  int questions = 0;
  std::string question, caption;
  std::optional<std::string> browsed;
  std::map<std::string, int64_t> freeBytes;  // by upper-cased drive letter
  std::vector<std::string> focused, loaded;
  std::string html;
  std::map<std::string, std::string> descriptions;
  std::map<std::string, int64_t> sizes;
  // SpaceRequired returns this value unchanged, and it starts at 0.
  std::optional<int64_t> required = 0;
  int menus = 0, menusByKey = 0, componentChecks = 0;

  // Drops a trailing backslash and then upper-cases, so "c:\\x\\" and "C:\\X" share one key. Sets
  // filled by hand must use the same form.
  static std::string Key(const std::string& p) { return UpperCase(ExcludeTrailingBackslash(p)); }
  void AddFolder(const std::string& p) { folders.insert(Key(p)); }
  void AddFile(const std::string& p) { files.insert(Key(p)); }

  // Counts every call but keeps only the last question and caption; answerYes decides each answer.
  bool ConfirmCancel(TForm&, const std::string& q, const std::string& c) override {
    ++questions;
    question = q;
    caption = c;
    return answerYes;
  }
  std::optional<std::string> BrowseForFolder(TForm&) override { return browsed; }
  bool FileExists(const std::string& p) const override { return files.count(Key(p)) > 0; }
  bool DirectoryExists(const std::string& p) const override { return folders.count(Key(p)) > 0; }
  // Only the first character of the path is looked up, upper-cased; an unknown drive gives
  // nullopt.
  std::optional<int64_t> FreeBytes(const std::string& p) const override {
    auto it = freeBytes.find(UpperCase(p.substr(0, 1)));
    if (it == freeBytes.end()) return std::nullopt;
    return it->second;
  }
  // Records every path. A component that takes Lines gets one line naming the file, and any other
  // component gets a Caption instead. The result is always true.
  bool LoadDocument(TComponent& c, const std::string& path) override {
    loaded.push_back(path);
    if (!c.SetStrings("Lines", {"content of " + ExtractFileName(path)})) c.SetProp("Caption", "playing " + path);
    return true;
  }
  void ShowHtml(TComponent&, const std::string& h) override { html = h; }
  void UnloadMovie(TComponent&) override {}
  void FocusControl(TComponent& c) override { focused.push_back(c.Name()); }
  std::optional<std::string> ComponentDescription(const std::string& p) const override {
    auto it = descriptions.find(p);
    if (it == descriptions.end()) return std::nullopt;
    return it->second;
  }
  std::optional<int64_t> ComponentSize(const std::string& p) const override {
    auto it = sizes.find(p);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
  }
  std::optional<int64_t> SpaceRequired() const override { return required; }
  void FillFeatureTree(TComponent&) override {}
  void FillComponentList(TComponent&) override {}
  void TakeComponentChecks(TComponent&) override { ++componentChecks; }
  // Every call adds to menus; menusByKey adds 1 only for calls made by key.
  void FeatureMenu(TComponent&, bool byKey) override { ++menus, menusByKey += byKey; }
};

struct Dialog {
  TVariableManager vars{false};
  TDesignedTexts texts;
  FakeHost host;
  // env is built from vars, texts and host, so those members are declared, and so initialized,
  // before it.
  TDialogEnv env{vars, texts, host, "C:\\Temp\\sup\\", "", "Setup - Tarnwickdale Wizard", {}};
  TDialogState state;
  std::unique_ptr<TModelForm> form;
  // The bindings are built from form, state and env, so they come last.
  std::unique_ptr<TDialogBindings> bindings;

  // `body`: the components of the design, indented by two blanks.
  explicit Dialog(const std::string& body) {
    // Resets the built-in texts so that every Dialog starts from the same ones.
    ResetBuiltinTexts();
    // Texts expand through vars, so variables given later with Set are seen when a text is
    // expanded.
    texts.SetExpander([this](std::string_view s) { return vars.ExpandParameter(s); });
    // The body goes inside a fixed TPoolTemplate object. It must use two-blank indents and close
    // each object with end.
    form = BuildModelForm(ParseFormText("object F: TPoolTemplate\n  Hint = 'test.dfm'\n" + body + "end\n"));
    bindings = std::make_unique<TDialogBindings>(*form, state, env);
  }
  void Set(const std::string& name, const std::string& value) { vars.DefineVariable(name, value, "Test"); }
  std::string Get(const std::string& name) const { return vars.GetVariable(name); }
  TModelComponent& C(const std::string& name) {
    // The cast gives null both for a missing name and for a component of another type; either way
    // the lookup throws, naming the component.
    auto* c = dynamic_cast<TModelComponent*>(form->FindComponent(name));
    if (!c) throw std::runtime_error("no component " + name);
    return *c;
  }
  std::string P(const std::string& comp, const std::string& prop) { return C(comp).GetProp(prop).value_or("<none>"); }
  void Fire(const std::string& handler, const std::string& comp, const TEventArgs& a = {}) {
    // A failed ASSERT here returns only from Fire, so the calling test carries on after it.
    ASSERT_TRUE(bindings->Fire(handler, C(comp), a)) << handler;
  }
};

// Builds the body for a single component C1 of the given class, with each property line indented
// two blanks deeper than its object line.
inline std::string One(const std::string& cls, const std::string& props) {
  std::string r = "  object C1: " + cls + "\n";
  for (const std::string& line : SplitLines(props)) r += "    " + line + "\n";
  return r + "  end\n";
}

}  // namespace tarn::bindings_test
