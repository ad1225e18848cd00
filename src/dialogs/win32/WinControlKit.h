// What the live wizard's windows share inside dialogs/win32: the window classes of
// containers and shapes with their window procedures, the notifications containers
// pass to the form, and small conversions between property texts and windows.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/PictureData.h"

namespace tarn {

class TComponent;

namespace winui {

constexpr int kFirstControlId = 1000;
constexpr UINT kAboutCommand = 1025;  // the system menu's About item
constexpr UINT kScrolledMessage = WM_APP + 1;  // a watched memo or rich edit scrolled (lParam: its component)
constexpr UINT_PTR kProgressTimer = 0x5052;  // a form's progress tick (timer id on the form's window)
constexpr UINT kProgressTickMs = 1000;
inline const char* const kFormClass = "TarnDialog";
inline const char* const kPanelClass = "TarnPanel";
inline const char* const kShapeClass = "TarnShape";

std::string WindowText(HWND w);
// An integer property text; `fallback` when it is missing or no number.
int IntOf(const std::optional<std::string>& s, int fallback);
bool TrueText(const std::optional<std::string>& s);
// Lines joined with CR LF, as edit controls show them (common/Strings.h SplitLines reads them back).
std::string JoinLines(const std::vector<std::string>& lines);
// The notifications that containers pass on to the form.
bool ForwardedToTheForm(UINT msg);
// Subclass procedure of group boxes and tab controls: children's notifications to the form.
LRESULT CALLBACK ForwardingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR);
// Subclass procedure of watched memos and rich edits (reference data: the component).
LRESULT CALLBACK ScrollWatchProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data);
// Registers the panel and shape classes and loads the common controls and riched20, once.
void RegisterClasses();
// The font a component's Font properties describe.
HFONT FontOf(const TComponent& c);
// A design picture as a bitmap: BMP directly, JPEG, GIF and PNG through the system's
// picture loader; nullptr when the bytes are no picture.
HBITMAP LoadPictureBitmap(const TPictureData& p);
bool IsFolderProperty(std::string_view name);

}  // namespace winui
}  // namespace tarn
