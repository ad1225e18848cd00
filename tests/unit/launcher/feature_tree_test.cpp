// The feature tree and the component list over the installer's component table
// (through the launcher's TTableChoices), on model controls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormText.h"
#include "common/Strings.h"
#include "dialogs/DialogBindings.h"
#include "dialogs/FeatureTree.h"
#include "installer/ComponentTable.h"
#include "launcher/ComponentChoices.h"
#include "script/BuiltinTexts.h"

using namespace tarn;

namespace {

// A component name with "\" between levels, and whether it starts selected.
struct TComponentDef {
  const char* name;
  bool selected;
};

// A component table and a model form with a feature tree and a component list.
struct Choices {
  TComponentTable table;
  TTableChoices choices{table};
  std::unique_ptr<TModelForm> form = BuildModelForm(ParseFormText(
      "object F: TPoolTemplate\n"
      "  object Tree: TTreeView\n    Tag = 1\n  end\n"
      "  object List: TCheckListBox\n    Tag = 1\n  end\n"
      "end\n"));

  explicit Choices(const std::vector<TComponentDef>& defs) {
    // The predefined component takes index 0, so the first test component has index 1 and tree
    // data 2 (data = index + 1).
    table.Define(kPredefinedComponent, "", true);
    for (const auto& d : defs) table.Define(d.name, std::string("about ") + d.name, d.selected);
  }
  // Dereferences without a check, so both controls must exist in the form.
  TModelComponent& Tree() { return *dynamic_cast<TModelComponent*>(form->FindComponent("Tree")); }
  TModelComponent& List() { return *dynamic_cast<TModelComponent*>(form->FindComponent("List")); }

  // One line per node: indentation by depth, text, "#data", "*" for picture 1.
  std::vector<std::string> TreeLines() {
    std::vector<std::string> out;
    auto& t = Tree();
    // Depth is worked out in index order, so every parent must have a lower index than its
    // children.
    std::vector<int> depth;
    for (size_t i = 0; i < t.NodeCount(); ++i) {
      int p = t.NodeParent(i);
      depth.push_back(p < 0 ? 0 : depth[p] + 1);
    }
    // Display order: depth first from the roots, children in creation order.
    std::vector<int> order;
    // Collects the children of parent in index order and descends into each before moving on.
    std::function<void(int)> walk = [&](int parent) {
      for (size_t i = 0; i < t.NodeCount(); ++i)
        if (t.NodeParent(i) == parent) {
          order.push_back(static_cast<int>(i));
          walk(static_cast<int>(i));
        }
    };
    walk(-1);
    for (int i : order) {
      // Two blanks per level.
      std::string line(static_cast<size_t>(depth[i]) * 2, ' ');
      line += t.NodeText(i);
      // Data 0 means a node with no component, and it is not shown.
      if (t.NodeData(i)) line += " #" + std::to_string(t.NodeData(i));
      if (t.NodePicture(i) == kPictureSelected) line += " *";
      out.push_back(line);
    }
    return out;
  }
  // Finds a node by its backslash path; if there is none, the test fails and -1 is returned.
  int Node(const std::string& path) {
    for (size_t i = 0; i < Tree().NodeCount(); ++i)
      if (NodePath(Tree(), static_cast<int>(i)) == path) return static_cast<int>(i);
    ADD_FAILURE() << "no node " << path;
    return -1;
  }
  std::string States() {
    std::string s;
    // Index 0, the predefined component, is skipped; a component shows 1 only when its state is
    // exactly "TRUE".
    for (size_t i = 1; i < table.Names().size(); ++i)
      s += (s.empty() ? "" : " ") + table.Names()[i] + "=" + (table.States()[i] == "TRUE" ? "1" : "0");
    return s;
  }
};

}  // namespace

TEST(FeatureTree, BuildsNodesFromTheComponentNames) {
  struct Case {
    const char* label;
    std::vector<TComponentDef> defs;
    std::vector<std::string> hidden, deleted;
    std::vector<std::string> tree;  // data = index + 1, index 0 is the predefined component
  };
  const Case cases[] = {
      {"parent first", {{"Tools", true}, {"Tools\\Viewer", false}, {"Tools\\Editor", true}}, {}, {},
       {"Tools #2 *", "  Viewer #3", "  Editor #4 *"}},
      {"child first: the root gets its data when the parent is met",
       {{"Tools\\Viewer", true}, {"Tools", false}, {"Tools\\Editor", false}}, {}, {},
       {"Tools #3", "  Viewer #2 *", "  Editor #4"}},
      {"levels compare ignoring case; the first spelling names the node",
       {{"Tools", false}, {"TOOLS\\viewer", true}, {"tools\\VIEWER\\Deep", true}, {"Docs", false}}, {}, {},
       {"Tools #2", "  viewer #3 *", "    Deep #4 *", "Docs #5"}},
      {"a deep name makes its parents without data", {{"A\\B\\C", true}}, {}, {}, {"A", "  B", "    C #2 *"}},
      {"hiding the parent hides its sub-components",
       {{"Tools", true}, {"Tools\\Viewer", true}, {"Tools\\Editor", true}, {"Docs", true}}, {"tools"}, {},
       {"Docs #5 *"}},
      {"hiding a child leaves its siblings",
       {{"Tools", true}, {"Tools\\Viewer", true}, {"Tools\\Editor", true}}, {"Tools\\Viewer"}, {},
       {"Tools #2 *", "  Editor #4 *"}},
      {"deleted components are left out", {{"Tools", true}, {"Docs", false}}, {}, {"Docs"}, {"Tools #2 *"}},
  };
  for (const Case& c : cases) {
    Choices s(c.defs);
    for (const auto& h : c.hidden) s.table.SetVisibility(h, false);
    for (const auto& d : c.deleted) s.table.Delete(d);
    // This node is absent from every expected tree, so building the tree removes the nodes that
    // were already there.
    s.Tree().AddNode("designed node");
    BuildFeatureTree(s.Tree(), s.choices);
    EXPECT_EQ(s.TreeLines(), c.tree) << c.label;
  }
}

TEST(FeatureTree, PictureOneOnlyForAStateEntryOfExactlyTrue) {
  Choices s({{"A", true}, {"B", true}, {"C", false}});
  // Index 2 is B; "true" is not exactly "TRUE", so B loses its picture.
  s.table.SetStateText(2, "true");  // a loaded file's spelling
  BuildFeatureTree(s.Tree(), s.choices);
  EXPECT_EQ(s.TreeLines(), (std::vector<std::string>{"A #2 *", "B #3", "C #4"}));
}

TEST(FeatureTree, PopupOnlyOnAChangeableComponent) {
  Choices s({{"Tools", true}, {"Tools\\Viewer", true}, {"Locked", true}, {"Locked\\Part", true}, {"X\\Y", true}});
  // Only Locked is made fixed; its child stays changeable itself.
  s.table.SetChoice("Locked", false);
  BuildFeatureTree(s.Tree(), s.choices);
  struct Case {
    const char* node;
    bool wanted;
  };
  for (const Case& c : {Case{"Tools", true}, Case{"Tools\\Viewer", true}, Case{"Locked", false},
                        Case{"Locked\\Part", false} /* fixed through its parent */, Case{"X", false} /* no data */,
                        Case{"X\\Y", true}}) {
    s.Tree().SelectNode(s.Node(c.node));
    EXPECT_EQ(FeatureMenuWanted(s.Tree(), s.choices), c.wanted) << c.node;
  }
  // With no node selected, no menu is wanted.
  s.Tree().SelectNode(-1);
  EXPECT_FALSE(FeatureMenuWanted(s.Tree(), s.choices));
}

TEST(FeatureTree, MenuActions) {
  struct Case {
    const char* label;
    const char* node;
    TFeatureAction action;
    const char* states;
  };
  // Before every case: Tools=0 Tools\Viewer=0 Tools\Editor=0 (fixed) Tools\Viewer\Deep=0 Docs=1.
  const Case cases[] = {
      {"entire feature: the node and its changeable sub-components", "Tools", TFeatureAction::InstallWithChildren,
       "Tools=1 Tools\\Viewer=1 Tools\\Editor=0 Tools\\Viewer\\Deep=1 Docs=1"},
      {"the node only, then its ancestors", "Tools\\Viewer\\Deep", TFeatureAction::InstallOnly,
       "Tools=1 Tools\\Viewer=1 Tools\\Editor=0 Tools\\Viewer\\Deep=1 Docs=1"},
      {"entire feature on a child selects its ancestors", "Tools\\Viewer", TFeatureAction::InstallWithChildren,
       "Tools=1 Tools\\Viewer=1 Tools\\Editor=0 Tools\\Viewer\\Deep=1 Docs=1"},
      {"unavailable", "Docs", TFeatureAction::Unavailable,
       "Tools=0 Tools\\Viewer=0 Tools\\Editor=0 Tools\\Viewer\\Deep=0 Docs=0"},
      {"the separator does nothing", "Docs", TFeatureAction::Separator,
       "Tools=0 Tools\\Viewer=0 Tools\\Editor=0 Tools\\Viewer\\Deep=0 Docs=1"},
  };
  for (const Case& c : cases) {
    Choices s({{"Tools", false}, {"Tools\\Viewer", false}, {"Tools\\Editor", false}, {"Tools\\Viewer\\Deep", false},
             {"Docs", true}});
    s.table.SetChoice("Tools\\Editor", false);
    BuildFeatureTree(s.Tree(), s.choices);
    ApplyFeatureAction(s.Tree(), s.choices, s.Node(c.node), c.action);
    EXPECT_EQ(s.States(), c.states) << c.label;
    // Every node with data shows its component's state.
    for (size_t i = 0; i < s.Tree().NodeCount(); ++i) {
      // Every node built here has a component, so this never returns a negative index.
      int comp = NodeComponent(s.Tree(), static_cast<int>(i));
      ASSERT_GE(comp, 0);
      EXPECT_EQ(s.Tree().NodePicture(i) == kPictureSelected, s.table.States()[comp] == "TRUE") << c.label << " " << i;
    }
  }
  // Unselecting: with sub-components keeps a fixed one; without them leaves the children.
  Choices s({{"Tools", true}, {"Tools\\Viewer", true}, {"Tools\\Editor", true}});
  s.table.SetChoice("Tools\\Editor", false);
  BuildFeatureTree(s.Tree(), s.choices);
  // Only Tools is cleared; Viewer stays 1 and fixed Editor stays 1.
  ApplyFeatureAction(s.Tree(), s.choices, s.Node("Tools"), TFeatureAction::DoNotInstallOnly);
  EXPECT_EQ(s.States(), "Tools=0 Tools\\Viewer=1 Tools\\Editor=1");
  // The changeable Viewer is cleared, and fixed Editor keeps its state.
  ApplyFeatureAction(s.Tree(), s.choices, s.Node("Tools"), TFeatureAction::DoNotInstallWithChildren);
  EXPECT_EQ(s.States(), "Tools=0 Tools\\Viewer=0 Tools\\Editor=1");
}

TEST(FeatureTree, MenuItems) {
  // Resets the built-in texts, so the captions are the defaults and not texts changed by another
  // test.
  ResetBuiltinTexts();
  std::vector<std::string> shown;
  for (const auto& item : FeatureMenuItems())
    shown.push_back(std::string(item.name) + "|" + item.caption + "|" + std::to_string(item.picture) + "|" +
                    (item.visible ? "shown" : "hidden"));
  // N1 is the separator, with picture -1; the two do-not-install items are hidden.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "InstallComponentOnly1|Will be &installed on local hard drive|4|shown",
                       "InstallComponentwithSubComponents1|&Entire feature will be installed on local hard drive|5|shown",
                       "N1||-1|shown",
                       "Entirefeaturewillbeunavailable1|Entire feature will be &unavailable|2|shown",
                       "DoNotInstallComponentOnly1|Do Not Install Component &Only|2|hidden",
                       "DoNotInstallComponentorSubComponents1|Do &Not Install Component or Sub Components|3|hidden",
                   }));
}

TEST(ComponentList, TopLevelComponentsWithTheirMarks) {
  Choices s({{"Tools", true}, {"Tools\\Viewer", true}, {"Docs", false}, {"Secret", true}, {"Gone", true},
           {"Extra", true}});
  s.table.SetVisibility("Secret", false);
  s.table.Delete("Gone");
  s.table.SetStateText(s.table.IndexOf("Extra"), "True");
  BuildComponentList(s.List(), s.choices);
  // Only top-level names are listed; Secret (hidden) and Gone (deleted) are left out.
  EXPECT_EQ(s.List().GetStrings("Items"), (std::vector<std::string>{"Tools", "Docs", "Extra"}));
  EXPECT_TRUE(s.List().ItemChecked(0));
  EXPECT_FALSE(s.List().ItemChecked(1));
  // The unchecked mark for Extra comes from its state text, "True", and not from its definition.
  EXPECT_FALSE(s.List().ItemChecked(2));  // only "TRUE" is checked
}

TEST(ComponentList, MarksApplyToEveryComponentWithTheItemsPrefix) {
  struct Case {
    const char* label;
    std::vector<TComponentDef> defs;
    std::vector<std::string> fixed, hidden;
    std::vector<std::pair<std::string, bool>> marks;  // item, check mark the user leaves
    const char* states;
    std::vector<bool> shown;  // the marks afterwards
  };
  const Case cases[] = {
      {"unchecking Tools unselects ToolsExtra too",
       {{"Tools", true}, {"Tools\\Viewer", true}, {"ToolsExtra", true}, {"Docs", true}}, {}, {"ToolsExtra"},
       {{"Tools", false}},
       "Tools=0 Tools\\Viewer=0 ToolsExtra=0 Docs=1",
       {false, true}},
      {"a later item's prefix wins over an earlier item, and the earlier item shows it",
       {{"ToolsExtra", true}, {"Tools", true}}, {}, {}, {{"Tools", false}}, "ToolsExtra=0 Tools=0", {false, false}},
      {"prefixes compare ignoring case", {{"Tools", false}, {"TOOLS\\Viewer", false}}, {}, {}, {{"Tools", true}},
       "Tools=1 TOOLS\\Viewer=1", {true}},
      {"a fixed component keeps its state and its item snaps back",
       {{"Tools", true}, {"Tools\\Viewer", true}, {"Docs", false}}, {"Tools"}, {},
       {{"Tools", false}, {"Docs", true}}, "Tools=1 Tools\\Viewer=1 Docs=1", {true, true}},
      {"a fixed sub-component does not change its parent's item",
       {{"Tools", false}, {"Tools\\Viewer", false}}, {"Tools\\Viewer"}, {}, {{"Tools", true}},
       "Tools=1 Tools\\Viewer=0", {true}},
  };
  for (const Case& c : cases) {
    Choices s(c.defs);
    for (const auto& f : c.fixed) s.table.SetChoice(f, false);
    for (const auto& h : c.hidden) s.table.SetVisibility(h, false);
    BuildComponentList(s.List(), s.choices);
    // GetStrings gives an optional list, and this list must be there.
    auto items = s.List().GetStrings("Items").value();
    for (const auto& [item, on] : c.marks)
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == item) s.List().SetItemChecked(i, on);
    TakeComponentChecks(s.List(), s.choices);
    EXPECT_EQ(s.States(), c.states) << c.label;
    std::vector<bool> shown;
    for (size_t i = 0; i < items.size(); ++i) shown.push_back(s.List().ItemChecked(i));
    EXPECT_EQ(shown, c.shown) << c.label;
  }
}

// The bindings of a dialog with a feature tree: preparation fills the tree and
// points at the first node; the menu changes the table.
namespace {
// A dialog host in which only the tree and list members do work, on the given choices, through the
// same functions the tests call; FeatureMenu applies choose to the selected node only when a menu
// would be wanted, and counts the menus shown.
struct TreeHost : IDialogHost {
  IComponentChoices& table;
  TFeatureAction choose = TFeatureAction::InstallWithChildren;
  int shown = 0;
  explicit TreeHost(IComponentChoices& t) : table(t) {}
  bool ConfirmCancel(TForm&, const std::string&, const std::string&) override { return false; }
  std::optional<std::string> BrowseForFolder(TForm&) override { return std::nullopt; }
  bool FileExists(const std::string&) const override { return false; }
  bool DirectoryExists(const std::string&) const override { return false; }
  std::optional<int64_t> FreeBytes(const std::string&) const override { return std::nullopt; }
  bool LoadDocument(TComponent&, const std::string&) override { return false; }
  void ShowHtml(TComponent&, const std::string&) override {}
  void UnloadMovie(TComponent&) override {}
  void FocusControl(TComponent&) override {}
  std::optional<std::string> ComponentDescription(const std::string& p) const override { return "about " + p; }
  std::optional<int64_t> ComponentSize(const std::string&) const override { return std::nullopt; }
  std::optional<int64_t> SpaceRequired() const override { return std::nullopt; }
  void FillFeatureTree(TComponent& tree) override { BuildFeatureTree(tree, table); }
  void FillComponentList(TComponent& list) override { BuildComponentList(list, table); }
  // Qualified, because the member of the same name hides the free function.
  void TakeComponentChecks(TComponent& list) override { tarn::TakeComponentChecks(list, table); }
  void FeatureMenu(TComponent& tree, bool) override {
    if (!FeatureMenuWanted(tree, table)) return;
    ++shown;
    ApplyFeatureAction(tree, table, tree.State()->SelectedNode(), choose);
  }
};
}  // namespace

TEST(FeatureTree, ThroughTheDialogBindings) {
  ResetBuiltinTexts();
  Choices s({{"Tools", false}, {"Tools\\Viewer", false}, {"Tools\\Editor", false}});
  s.table.SetChoice("Tools\\Editor", false);
  TVariableManager vars(false);
  TDesignedTexts texts;
  TreeHost host(s.choices);
  TDialogEnv env{vars, texts, host, "C:\\Temp\\", "", "Choices", {}};
  TDialogState state;
  TDialogBindings bindings(*s.form, state, env);
  // Preparation fills both controls, expands the tree and points at the first node, Tools.
  bindings.Prepare();
  EXPECT_EQ(state.componentPath, "Tools");
  EXPECT_TRUE(s.Tree().NodesExpanded());
  EXPECT_EQ(s.List().GetStrings("Items"), (std::vector<std::string>{"Tools"}));
  // The list's check marks were taken after preparation: nothing changed.
  EXPECT_EQ(s.States(), "Tools=0 Tools\\Viewer=0 Tools\\Editor=0");
  TEventArgs a;
  // A key-up with key 93 opens the menu on the selected node, so InstallWithChildren sets Tools
  // and Viewer but not the fixed Editor.
  a.key = 93;
  ASSERT_TRUE(bindings.Fire("TreeView1KeyUp", s.Tree(), a));
  EXPECT_EQ(host.shown, 1);
  EXPECT_EQ(s.States(), "Tools=1 Tools\\Viewer=1 Tools\\Editor=0");
  // Pointing at a child names its path; a fixed one opens no menu.
  a = TEventArgs();
  a.node = s.Node("Tools\\Editor");
  s.Tree().SelectNode(a.node);
  // The change event names the path of the node it points at.
  ASSERT_TRUE(bindings.Fire("TreeView1Change", s.Tree(), a));
  EXPECT_EQ(state.componentPath, "Tools\\Editor");
  a.overSelectedIcon = true;
  // A mouse-up over the selected icon would open the menu, but Editor is fixed, so the count stays
  // at 1.
  ASSERT_TRUE(bindings.Fire("TreeView1MouseUp", s.Tree(), a));
  EXPECT_EQ(host.shown, 1);
}
