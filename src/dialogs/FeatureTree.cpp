// The feature tree and the component list over the component table.
#include "dialogs/FeatureTree.h"

#include "common/Strings.h"
#include "dialogs/ControlState.h"
#include "platform/TextFiles.h"
#include "script/BuiltinTexts.h"

namespace tarn {

namespace {

// A component whose name matches this text, ignoring case, is left out of both the tree and the
// list.
constexpr const char* kPredefined = "VOXL-PREDEF-COMPONENT";

// Splits at every backslash and keeps empty parts, so a doubled backslash gives an empty part and
// an empty name gives one empty part.
std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t cut = name.find('\\', start);
    parts.push_back(name.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) return parts;
    start = cut + 1;
  }
}

// Both sides pass through the locale upper-case mapping, so the comparison ignores case.
bool Listed(const IComponentChoices& table, const std::string& name) {
  return LocaleUpperCase(name) != LocaleUpperCase(kPredefined) && !table.IsDeleted(name);
}

// Only the exact text TRUE counts as selected.
bool SelectedEntry(const IComponentChoices& table, size_t index) { return table.StateEntry(index) == "TRUE"; }

// Marks one node (no children): its component and its picture.
void MarkOne(TControlState& st, IComponentChoices& table, int node, bool selected) {
  // Node data is the table index plus one, so data 0 marks a node without its own component and is
  // skipped, as is an index past the table.
  int data = st.NodeData(static_cast<size_t>(node));
  if (data <= 0 || static_cast<size_t>(data) > table.Count()) return;
  table.SetSelected(static_cast<size_t>(data - 1), selected);
  st.SetNodePicture(static_cast<size_t>(node), selected ? kPictureSelected : kPictureUnselected);
}

}  // namespace

// The two do-not-install entries carry literal texts and false as their last field; the others
// carry BuiltinText and true.
std::vector<TFeatureMenuItem> FeatureMenuItems() {
  return {
      {TFeatureAction::InstallOnly, "InstallComponentOnly1", BuiltinText(113), 4, true},
      {TFeatureAction::InstallWithChildren, "InstallComponentwithSubComponents1", BuiltinText(114), 5, true},
      {TFeatureAction::Separator, "N1", "", -1, true},
      {TFeatureAction::Unavailable, "Entirefeaturewillbeunavailable1", BuiltinText(115), 2, true},
      {TFeatureAction::DoNotInstallOnly, "DoNotInstallComponentOnly1", "Do Not Install Component &Only", 2, false},
      {TFeatureAction::DoNotInstallWithChildren, "DoNotInstallComponentorSubComponents1",
       "Do &Not Install Component or Sub Components", 3, false},
  };
}

void BuildFeatureTree(TComponent& tree, const IComponentChoices& table) {
  TControlState* st = tree.State();
  if (!st) return;
  // The tree is rebuilt from scratch, so node indices from an earlier build no longer hold.
  st->ClearNodes();
  for (size_t i = 0; i < table.Count(); ++i) {
    const std::string name = table.Name(i);
    if (!Listed(table, name) || table.IsHiddenInTree(name)) continue;
    int parent = -1;
    // Each part is matched case-insensitively among the children of the previous part's node and
    // appended when missing. For 'Tools\Extra', the node Tools is reused or made, then Extra is
    // placed under it.
    for (const std::string& part : NameParts(name)) {
      const std::string key = LocaleUpperCase(part);
      int found = -1;
      for (size_t n = 0; n < st->NodeCount() && found < 0; ++n)
        if (st->NodeParent(n) == parent && LocaleUpperCase(st->NodeText(n)) == key) found = static_cast<int>(n);
      if (found < 0) found = st->AppendNode(part, parent);
      parent = found;
    }
    if (parent < 0) continue;
    // Only the last part's node gets the component, stored as index plus one; a later component
    // with the same path overwrites it.
    st->SetNodeData(static_cast<size_t>(parent), static_cast<int>(i) + 1);
    st->SetNodePicture(static_cast<size_t>(parent), SelectedEntry(table, i) ? kPictureSelected : kPictureUnselected);
  }
}

int NodeComponent(TComponent& tree, int node) {
  TControlState* st = tree.State();
  // Returns -1 for a bad node and for a node whose data is 0.
  if (!st || node < 0 || static_cast<size_t>(node) >= st->NodeCount()) return -1;
  return st->NodeData(static_cast<size_t>(node)) - 1;
}

std::string NodePath(TComponent& tree, int node) {
  TControlState* st = tree.State();
  if (!st || node < 0 || static_cast<size_t>(node) >= st->NodeCount()) return std::string();
  std::string path;
  // A node's parent is made before it, so the walk ends; the guard keeps a
  // broken chain from looping.
  for (int n = node, guard = 0; n >= 0 && guard <= static_cast<int>(st->NodeCount()); n = st->NodeParent(n), ++guard)
    path = path.empty() ? st->NodeText(n) : st->NodeText(n) + "\\" + path;
  return path;
}

// The menu is offered only when the selected node carries a component that is not fixed in the
// tree.
bool FeatureMenuWanted(TComponent& tree, const IComponentChoices& table) {
  TControlState* st = tree.State();
  if (!st) return false;
  int component = NodeComponent(tree, st->SelectedNode());
  if (component < 0 || static_cast<size_t>(component) >= table.Count()) return false;
  return !table.IsFixedInTree(table.Name(static_cast<size_t>(component)));
}

// Children are found by scanning every node for this parent and marked recursively; a fixed child
// is skipped together with its whole subtree.
void MarkFeatureNode(TComponent& tree, IComponentChoices& table, int node, bool selected, bool withChildren) {
  TControlState* st = tree.State();
  if (!st || node < 0 || static_cast<size_t>(node) >= st->NodeCount()) return;
  MarkOne(*st, table, node, selected);
  if (!withChildren) return;
  for (size_t n = 0; n < st->NodeCount(); ++n) {
    // The n == node test keeps a node recorded as its own parent from recursing forever.
    if (st->NodeParent(n) != node || static_cast<int>(n) == node) continue;
    int component = NodeComponent(tree, static_cast<int>(n));
    // A child without a component is checked for fixedness by its tree path instead.
    std::string name = component >= 0 && static_cast<size_t>(component) < table.Count()
                           ? table.Name(static_cast<size_t>(component))
                           : NodePath(tree, static_cast<int>(n));
    if (table.IsFixedInTree(name)) continue;
    MarkFeatureNode(tree, table, static_cast<int>(n), selected, true);
  }
}

void ApplyFeatureAction(TComponent& tree, IComponentChoices& table, int node, TFeatureAction action) {
  TControlState* st = tree.State();
  if (!st || node < 0 || static_cast<size_t>(node) >= st->NodeCount()) return;
  bool select = false;
  switch (action) {
    // Only the two install actions go on to select the ancestors below.
    case TFeatureAction::InstallOnly: MarkFeatureNode(tree, table, node, true, false), select = true; break;
    case TFeatureAction::InstallWithChildren: MarkFeatureNode(tree, table, node, true, true), select = true; break;
    case TFeatureAction::Unavailable:
    case TFeatureAction::DoNotInstallWithChildren: MarkFeatureNode(tree, table, node, false, true); break;
    case TFeatureAction::DoNotInstallOnly: MarkFeatureNode(tree, table, node, false, false); break;
    case TFeatureAction::Separator: break;
  }
  if (!select) return;
  // Selecting a node also selects every ancestor that has a component, without its children; the
  // guard caps the walk at the node count if the parent chain loops.
  for (int n = st->NodeParent(static_cast<size_t>(node)), guard = 0; n >= 0 && guard <= static_cast<int>(st->NodeCount());
       n = st->NodeParent(static_cast<size_t>(n)), ++guard)
    MarkOne(*st, table, n, true);
}

void BuildComponentList(TComponent& list, const IComponentChoices& table) {
  std::vector<std::string> items;
  std::vector<bool> checks;
  for (size_t i = 0; i < table.Count(); ++i) {
    const std::string name = table.Name(i);
    // Only names without a backslash are listed here, and hiding uses IsHidden rather than the
    // tree's IsHiddenInTree.
    if (!Listed(table, name) || table.IsHidden(name) || name.find('\\') != std::string::npos) continue;
    items.push_back(name);
    checks.push_back(SelectedEntry(table, i));
  }
  // Checks are kept in a parallel vector, so index i of the items and of the checks name the same
  // component.
  list.SetStrings("Items", items);
  if (TControlState* st = list.State())
    for (size_t i = 0; i < items.size(); ++i) st->SetItemChecked(i, checks[i]);
}

void TakeComponentChecks(TComponent& list, IComponentChoices& table) {
  TControlState* st = list.State();
  if (!st) return;
  // A missing Items property reads as empty and changes nothing.
  const std::vector<std::string> items = list.GetStrings("Items").value_or(std::vector<std::string>{});
  for (size_t k = 0; k < items.size(); ++k) {
    const bool on = st->ItemChecked(k);
    const std::string prefix = LocaleUpperCase(items[k]);
    for (size_t i = 0; i < table.Count(); ++i) {
      const std::string name = table.Name(i);
      // Each item acts as a case-insensitive name prefix, so unchecking Tools also clears
      // Tools\Extra and ToolsExtra; fixed components keep their state.
      if (LocaleUpperCase(name).compare(0, prefix.size(), prefix) != 0) continue;
      if (!table.IsFixedInTree(name)) table.SetSelected(i, on);
    }
  }
  // Every top-level item shows its own component's state afterwards: a fixed
  // component's item snaps back, and an item that a later prefix changed
  // (ToolsExtra after unchecking Tools) shows what it now holds.
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k].find('\\') != std::string::npos) continue;
    const std::string key = LocaleUpperCase(items[k]);
    for (size_t i = 0; i < table.Count(); ++i)
      if (LocaleUpperCase(table.Name(i)) == key) {
        // The check is rewritten only when it differs from the table entry.
        if (st->ItemChecked(k) != SelectedEntry(table, i)) st->SetItemChecked(k, SelectedEntry(table, i));
        break;
      }
  }
}

}  // namespace tarn
