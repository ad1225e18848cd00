// The live feature tree's pictures and popup menu.
//
// The pictures are an image list of the engine's own drawings (16 x 16): 0 a
// feature that will not be installed, 1 one that will, 2 to 5 the menu items'
// marks. A feature tree shows them as the nodes' images (TVM_SETITEM), not as
// state images: a tree created with check boxes keeps no state images of its
// own under every system.
//
// The menu is a system popup menu (TrackPopupMenu) with the visible items of
// FeatureMenuItems(); the chosen item's action is applied to the node that was
// selected when the menu opened, and the tree is repainted.
#pragma once
#include <windows.h>

#include <optional>

#include "dialogs/Components.h"
#include "dialogs/FeatureTree.h"

namespace tarn {

// Gives a feature tree's window the feature pictures (once per window; a
// component without a window is left alone).
void AttachFeaturePictures(TComponent& tree);

// The tree's window remembers where the mouse was last released (client
// coordinates): the menu opens there.
void NoteFeatureMenuPoint(HWND tree, POINT client);

// Shows the popup menu for the selected node when FeatureMenuWanted says so:
// at the last mouse release, or at the bottom-right corner of the node's
// text rectangle when `byKey`. Returns the action chosen, or nullopt.
std::optional<TFeatureAction> ShowFeatureMenu(TComponent& tree, IComponentChoices& table, bool byKey);

}  // namespace tarn
