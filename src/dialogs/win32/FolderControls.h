// The folder controls of the live wizard: the file list, the folder list, the drive
// combo box and the shell tree, list and combo box. The form creates each window with
// its plain control class; a `TFolderControl` takes it over, fills it from the file
// system and keeps its published properties ("Directory", "FileName", "Drive", "Path")
// in step with what it shows. Notifications of the window reach it through the form
// (`Notify`); it answers whether the user changed what the control shows or selects.
//
// Folder paths as properties end with a backslash only for drive roots ("C:\") and
// compare ignoring case. Reading folders never asks for media: drives other than fixed
// ones are not queried for labels, and volume queries run with critical-error boxes off.
// The shell tree never descends into reparse points (junctions, symbolic links): such a
// folder shows as a leaf.
#pragma once
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/DialogBindings.h"

namespace tarn {

enum class TFolderKind { FileList, DirectoryList, DriveCombo, ShellTree, ShellList, ShellCombo };

class TFolderControl {
 public:
  // Takes over a created window: FileList and DirectoryList are LISTBOX (LBS_NOTIFY,
  // LBS_NOINTEGRALHEIGHT, WS_VSCROLL), DriveCombo a COMBOBOX (CBS_DROPDOWNLIST),
  // ShellTree a SysTreeView32, ShellList a SysListView32 (LVS_LIST), ShellCombo a
  // ComboBoxEx32. Fills the initial content: the current folder (the tree selects it
  // among the drives), the drive of the current folder.
  static std::unique_ptr<TFolderControl> Create(TFolderKind kind, HWND window);
  virtual ~TFolderControl() = default;
  // "Directory" (FileList, DirectoryList), "FileName" (FileList: the selected file's full
  // path, "" without one), "Drive" (DriveCombo: the lower-case letter), "Path" (ShellTree:
  // the selected folder, "" without one; ShellList: the folder shown; ShellCombo: the
  // location). nullopt for a property the kind does not have.
  virtual std::optional<std::string> Get(std::string_view prop) const = 0;
  // Sets one: re-fills and selects; false (and nothing changed) when the folder, file or
  // drive does not exist or the kind has no such property. A folder may be given with
  // or without its trailing backslash, with forward slashes, relative to the current
  // folder, or as a drive ("C", "C:"). The tree refuses a folder below a reparse point.
  virtual bool Set(std::string_view prop, const std::string& value) = 0;
  // A notification of the window as the form receives it (WM_COMMAND with the control's
  // code, or WM_NOTIFY); notifications of other windows are ignored. True when the user
  // changed what the control shows or selects; changes made through Set never count.
  // ShellList: a selection change fills args->selectionChange (true) and args->itemPath
  // (the selected item's full path, "" when none is selected any more); a folder opened
  // by double click or Enter gives selectionChange false and itemPath the new Path.
  virtual bool Notify(UINT msg, WPARAM wp, LPARAM lp, TEventArgs* args) = 0;
  // The window taken over.
  virtual HWND Window() const = 0;
};

// A folder path in its property form: full, long names, backslashes, a trailing
// backslash only on a drive root ("C:\"), the drive letter upper-case; "C" and "C:"
// name the root. "" when `path` is empty or no existing folder.
std::string FolderPropertyPath(std::string_view path);

}  // namespace tarn
