// The feature tree and the component list: how a tree view with Tag 1 and a
// check list box with Tag 1 show the component table and write the user's
// choices back into it.
//
// Tree: every visible component becomes a node, its name split at "\" into the
// path from a root node down (Tools\Viewer is the node Viewer under Tools).
// A node that stands for a component carries the component's index + 1 as its
// data (parents made only for deeper names carry 0) and picture 1 when the
// component's state entry is exactly "TRUE", else picture 0. The popup menu
// opens on the selected node when it stands for a component the user may
// change (not fixed, itself or through an ancestor); its actions select or
// unselect the node with or without its sub-components, fixed sub-components
// keeping their state, and the selecting actions select every ancestor too.
//
// List: the top-level components (no "\" in the name) with a check mark each.
// Taking the marks applies each item's mark to every component whose name
// begins with the item's text (ignoring case), so unchecking Tools unselects
// Tools\Viewer and ToolsExtra as well; fixed components keep their state and
// their item snaps back to it.
//
// Everything works on the component interface (Components.h, ControlState.h)
// and on IComponentChoices, which the launcher binds to the installer's
// component table, so the tests and the live dialogs share it. The Win32 layer
// shows the menu (FeatureMenu.cpp) and draws the pictures.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/Components.h"

namespace tarn {

// The component table as the feature tree and the component list see it.
// Components are addressed by their index in definition order; the rules take
// names and compare them ignoring letter case.
class IComponentChoices {
 public:
  virtual ~IComponentChoices() = default;
  virtual size_t Count() const = 0;
  virtual std::string Name(size_t index) const = 0;
  // The raw state entry ("TRUE", "FALSE", or whatever a loaded file held).
  virtual std::string StateEntry(size_t index) const = 0;
  // The state entry becomes "TRUE" or "FALSE".
  virtual void SetSelected(size_t index, bool selected) = 0;
  virtual bool IsDeleted(std::string_view name) const = 0;
  // Own membership of the hidden / fixed list.
  virtual bool IsHidden(std::string_view name) const = 0;
  virtual bool IsFixed(std::string_view name) const = 0;
  // The name or one of its ancestors (cut at the last "\", repeatedly) is hidden / fixed.
  virtual bool IsHiddenInTree(std::string_view name) const = 0;
  virtual bool IsFixedInTree(std::string_view name) const = 0;
};

// Pictures of the feature image list.
inline constexpr int kPictureUnselected = 0;
inline constexpr int kPictureSelected = 1;
inline constexpr int kFeaturePictureCount = 6;  // 2 to 5: the popup menu's items

// The popup menu's items, in menu order.
enum class TFeatureAction {
  InstallOnly,            // InstallComponentOnly1: the node, then every ancestor
  InstallWithChildren,    // InstallComponentwithSubComponents1: the node and its sub-components, then every ancestor
  Separator,              // N1
  Unavailable,            // Entirefeaturewillbeunavailable1: the node and its sub-components unselected
  DoNotInstallOnly,       // DoNotInstallComponentOnly1 (hidden): the node only unselected
  DoNotInstallWithChildren,  // DoNotInstallComponentorSubComponents1 (hidden): as Unavailable
};

struct TFeatureMenuItem {
  TFeatureAction action;
  const char* name;  // the component name of the item
  std::string caption;  // empty for the separator
  int picture;          // -1 for the separator
  bool visible;
};
// The six items with their captions (built-in texts 113 to 115 for the first
// three; the hidden items carry fixed texts).
std::vector<TFeatureMenuItem> FeatureMenuItems();

// Fills a tree view from the table: removes every node, then adds the visible
// components in definition order (the predefined component, deleted ones and
// hidden ones, also hidden through an ancestor, are left out), matching each
// part of a name against the nodes of its level ignoring case and adding a
// node at the end of the level when none matches. Expanding and selecting the
// first node are left to the caller (preparation does both).
void BuildFeatureTree(TComponent& tree, const IComponentChoices& table);

// The component a node stands for (its data - 1), or -1 for a node without data.
int NodeComponent(TComponent& tree, int node);
// The node texts from the root down to `node`, joined by "\".
std::string NodePath(TComponent& tree, int node);

// True when the popup menu may open on the selected node: it carries data and
// its component is not fixed, itself or through an ancestor.
bool FeatureMenuWanted(TComponent& tree, const IComponentChoices& table);

// Marks `node`: when it carries data, its component's state and its picture
// follow `selected`; with sub-components, every child whose component is not
// fixed (itself or through an ancestor) is marked the same way, recursively.
void MarkFeatureNode(TComponent& tree, IComponentChoices& table, int node, bool selected, bool withChildren);

// Carries out a menu action on `node`. The separator does nothing.
void ApplyFeatureAction(TComponent& tree, IComponentChoices& table, int node, TFeatureAction action);

// Fills a check list box: the visible top-level components, in definition
// order, checked when their state entry is exactly "TRUE".
void BuildComponentList(TComponent& list, const IComponentChoices& table);

// Takes the check marks of a component list into the table (see above).
void TakeComponentChecks(TComponent& list, IComponentChoices& table);

}  // namespace tarn
