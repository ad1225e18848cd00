// The Win32 host of the dialog bindings: message boxes, the shell's folder
// browser, the file system, and the documents shown in the live controls of a
// form (memos are multi-line EDIT controls, rich edits and HTML viewers are
// RICHEDIT20A controls, Flash frames are STATIC controls). The component facts
// belong to the component table, which this folder cannot reach: the launcher
// hands them over as functions.
//
// An HTML viewer remembers, per window, the document it shows (its path, title
// and meta refresh); the form reads that for its caption, its link
// notifications (FollowHotSpot) and its refresh timer (LoadMetaRefreshTarget).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "dialogs/DialogHost.h"
#include "dialogs/HtmlView.h"

namespace tarn {

// The component facts, as the launcher gives them from the component table.
// An empty member answers nullopt, or does nothing.
struct TComponentFacts {
  std::function<std::optional<std::string>(const std::string& path)> description;
  std::function<std::optional<int64_t>(const std::string& path)> size;
  std::function<std::optional<int64_t>()> spaceRequired;
  std::function<void(TComponent& tree)> fillFeatureTree;
  std::function<void(TComponent& list)> fillComponentList;
  std::function<void(TComponent& list)> takeComponentChecks;
  std::function<void(TComponent& tree, bool byKey)> featureMenu;
};

class TWinDialogHost : public IDialogHost {
 public:
  explicit TWinDialogHost(TComponentFacts facts = {}) : facts_(std::move(facts)) {}

  bool ConfirmCancel(TForm& owner, const std::string& question, const std::string& caption) override;
  std::optional<std::string> BrowseForFolder(TForm& owner) override;

  bool FileExists(const std::string& path) const override;
  bool DirectoryExists(const std::string& path) const override;
  // The bytes available to this user on the drive root (or UNC share root) of `path`,
  // so a folder that does not exist yet is answered for its drive.
  std::optional<int64_t> FreeBytes(const std::string& path) const override;

  // By the control's class: THTMLViewer (the page rendered, links marked),
  // TRichEdit (".rtf" as rich text, other files as text), TMemo (text, line
  // feeds shown as line breaks), TFlashFrame (a placeholder naming the movie:
  // no Flash player exists to play it). False when the file cannot be read or
  // the control has no window.
  bool LoadDocument(TComponent& control, const std::string& path) override;
  void ShowHtml(TComponent& viewer, const std::string& html) override;
  void UnloadMovie(TComponent& flash) override;
  // SetFocus: works from the thread that owns the control's window.
  void FocusControl(TComponent& control) override;

  std::optional<std::string> ComponentDescription(const std::string& path) const override;
  std::optional<int64_t> ComponentSize(const std::string& path) const override;
  std::optional<int64_t> SpaceRequired() const override;
  void FillFeatureTree(TComponent& tree) override;
  void FillComponentList(TComponent& list) override;
  void TakeComponentChecks(TComponent& list) override;
  void FeatureMenu(TComponent& tree, bool byKey) override;

 private:
  TComponentFacts facts_;
};

// ---- HTML viewer windows ---------------------------------------------------------------------------------

// What an HTML viewer window shows: the file it was loaded from (empty for a
// page given as text), the page's title and its meta refresh.
struct THtmlViewerPage {
  std::string path;
  std::string title;
  std::optional<THtmlMetaRefresh> refresh;
  std::vector<THtmlLink> links;  // character ranges of the shown text and their addresses
};

// The page shown in `viewer`; nullopt when none was loaded into that window (or
// the window is gone).
std::optional<THtmlViewerPage> HtmlViewerPage(HWND viewer);
// The address of the link at character `position` of the viewer's page, or "".
std::string HtmlLinkAt(HWND viewer, long position);
// Forgets the page of a viewer window (the form calls it when the window is destroyed).
void ForgetHtmlViewer(HWND viewer);

// Renders `html` into the rich edit `viewer`: the RTF streamed in, the links
// marked CFE_LINK, link notifications (EN_LINK) switched on, the caret at the
// start; the page is remembered for the window under `path`. False when the
// rich edit refused the stream.
bool ShowHtmlPage(HWND viewer, std::string_view html, const std::string& path);

// The system's side of a hot spot, one function per action. Each returns
// whether the system accepted it.
struct THotSpotActions {
  std::function<bool(const std::string& file)> playSound;
  std::function<bool(const std::string& file, const std::string& parameters)> startProgram;
  std::function<bool(const std::string& url)> openWithSystem;
};
// PlaySound (asynchronous, from the file), ShellExecute "open" with the
// parameters in a normal window, ShellExecute "open" of the URL.
THotSpotActions SystemHotSpotActions();

// A click on the link `url` in `viewer`: decided against the viewer's current
// document (DecideHotSpot) and carried out for a local .WAV, a local .EXE and
// MAILTO/HTTP links. True when the link was one of those (the viewer must not
// follow it; a failure of the system is reported as an ignored failure), false
// when the viewer is left to follow it (local pages, anchors, other schemes).
bool FollowHotSpot(HWND viewer, std::string_view url, const THotSpotActions& actions = SystemHotSpotActions());

// The page a meta refresh leads to (the file from MetaRefreshTarget) loaded into
// the viewer; its title, or nullopt when the file cannot be read.
std::optional<std::string> LoadMetaRefreshTarget(TComponent& viewer, const std::string& target);

// The root FreeBytes asks about: "C:\" for a path on a drive, "\\server\share\"
// for a UNC path; relative paths are made full first. Empty when there is none.
std::string FreeSpaceRoot(const std::string& path);

}  // namespace tarn
