// What the control bindings of a dialog need from the system and from the
// installer side, in one interface: the Win32 layer implements it with message
// boxes, the shell's folder browser and the file system; the component facts
// come from the component table, which lives with the installer. Tests
// implement it with plain fields.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/Components.h"

namespace tarn {

class IDialogHost {
 public:
  virtual ~IDialogHost() = default;

  // The cancel question: a system message box owned by `owner`, titled
  // `caption`, with Yes and No, the question icon and No as the default
  // button. True when the user answers Yes.
  virtual bool ConfirmCancel(TForm& owner, const std::string& question, const std::string& caption) = 0;
  // The system's folder browser (file-system folders only, no title, no root,
  // owned by `owner`): the chosen folder, or nullopt when the user cancels.
  virtual std::optional<std::string> BrowseForFolder(TForm& owner) = 0;

  virtual bool FileExists(const std::string& path) const = 0;
  virtual bool DirectoryExists(const std::string& path) const = 0;
  // Free bytes on the drive that holds `path`; nullopt when it cannot be told.
  virtual std::optional<int64_t> FreeBytes(const std::string& path) const = 0;

  // Loads the file at `path` into the control as its kind does: text into a
  // memo; rich text (or plain text) into a rich edit; a page into an HTML
  // viewer; a movie into a Flash frame, which then plays it (the Flash control
  // file is the data folder + "flash.ocx"). False when it could not.
  virtual bool LoadDocument(TComponent& control, const std::string& path) = 0;
  // Shows `html` in an HTML viewer.
  virtual void ShowHtml(TComponent& viewer, const std::string& html) = 0;
  // Stops and unloads the movie of a Flash frame (release of the dialog).
  virtual void UnloadMovie(TComponent& flash) = 0;
  // Gives the focus to a control; failures are ignored.
  virtual void FocusControl(TComponent& control) = 0;

  // Component facts, by the component path of a feature tree entry (the
  // node texts from the root down joined by "\").
  virtual std::optional<std::string> ComponentDescription(const std::string& path) const = 0;
  virtual std::optional<int64_t> ComponentSize(const std::string& path) const = 0;
  // The space required: the total size of the selected components that are
  // not deleted, minus the installed size recorded for maintenance.
  virtual std::optional<int64_t> SpaceRequired() const = 0;

  // The feature tree and the component list. Fills a tree view (images
  // included) or a check list box with the components.
  virtual void FillFeatureTree(TComponent& tree) = 0;
  virtual void FillComponentList(TComponent& list) = 0;
  // Takes the component selection from the check marks of a component list.
  virtual void TakeComponentChecks(TComponent& list) = 0;
  // The feature popup menu for the selected node of a feature tree, when that
  // node stands for a component the user may change: at the mouse position,
  // or at the bottom-right corner of the node's rectangle when `byKey` (the
  // context-menu key).
  virtual void FeatureMenu(TComponent& tree, bool byKey) = 0;
};

}  // namespace tarn
