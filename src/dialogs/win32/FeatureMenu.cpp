// The live feature tree's pictures and popup menu.
#include "dialogs/win32/FeatureMenu.h"

#include <commctrl.h>

#include <map>
#include <optional>
#include <vector>

namespace tarn {

namespace {

// Pictures are square cells of this many pixels; strips lay them side by side.
constexpr int kSide = 16;
// Background of the drawn strip; ImageList_AddMasked makes pixels of this colour into the mask, so
// they show through.
constexpr COLORREF kMaskColor = RGB(255, 0, 255);

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// One picture in a 16 x 16 cell at (x, y): a small box standing for the feature,
// with a green tick when it will be installed or a red cross when it will not;
// the "with sub-components" marks show a second, smaller box below.
void DrawPicture(HDC dc, int picture, int x, int y) {
  // Pictures 1, 4 and 5 carry the green tick and every other one the red cross; 3 and 5 draw two
  // overlapping boxes instead of one.
  const bool installed = picture == 1 || picture == 4 || picture == 5;
  const bool children = picture == 3 || picture == 5;
  HPEN frame = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
  HBRUSH face = CreateSolidBrush(installed ? RGB(255, 255, 255) : RGB(224, 224, 224));
  HGDIOBJ oldPen = SelectObject(dc, frame);
  HGDIOBJ oldBrush = SelectObject(dc, face);
  if (children) {
    Rectangle(dc, x + 1, y + 1, x + 11, y + 10);
    Rectangle(dc, x + 6, y + 7, x + 15, y + 15);
  } else {
    Rectangle(dc, x + 1, y + 2, x + 14, y + 14);
  }
  HPEN mark = CreatePen(PS_SOLID, 2, installed ? RGB(0, 128, 0) : RGB(192, 0, 0));
  SelectObject(dc, mark);
  if (installed) {
    Line(dc, x + 3, y + 7, x + 6, y + 10);
    Line(dc, x + 6, y + 10, x + 12, y + 3);
  } else {
    Line(dc, x + 4, y + 4, x + 10, y + 10);
    Line(dc, x + 10, y + 4, x + 4, y + 10);
  }
  // The original pen and brush go back into the DC before the created ones are deleted, since GDI
  // objects still selected are not freed.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(mark);
  DeleteObject(frame);
  DeleteObject(face);
}

// A bitmap of one picture (or of all side by side) on `background`.
HBITMAP PictureBitmap(int first, int count, COLORREF background) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The strip is count cells wide: every picture for the image list, one cell for a menu mark.
  HBITMAP bmp = CreateCompatibleBitmap(screen, kSide * count, kSide);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, kSide * count, kSide};
  HBRUSH back = CreateSolidBrush(background);
  FillRect(dc, &all, back);
  DeleteObject(back);
  for (int i = 0; i < count; ++i) DrawPicture(dc, first + i, i * kSide, 0);
  // The bitmap is deselected before DeleteDC, so only the DC is freed and the caller owns the
  // returned bitmap.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bmp;
}

HIMAGELIST FeaturePictures() {
  // Built on the first call and shared by every tree; the list is never destroyed.
  static HIMAGELIST list = [] {
    HIMAGELIST l = ImageList_Create(kSide, kSide, ILC_COLOR24 | ILC_MASK, kFeaturePictureCount, 0);
    HBITMAP strip = PictureBitmap(0, kFeaturePictureCount, kMaskColor);
    ImageList_AddMasked(l, strip, kMaskColor);
    DeleteObject(strip);
    return l;
  }();
  return list;
}

// Last mouse-release point per tree window; entries are overwritten, never removed.
std::map<HWND, POINT>& MenuPoints() {
  static std::map<HWND, POINT> points;
  return points;
}

}  // namespace

void AttachFeaturePictures(TComponent& tree) {
  HWND w = reinterpret_cast<HWND>(tree.WindowHandle());
  if (!w || !tree.InheritsFrom("TTreeView")) return;
  HIMAGELIST list = FeaturePictures();
  // The list is only sent when the tree does not already hold it, so repeated calls change
  // nothing.
  if (reinterpret_cast<HIMAGELIST>(SendMessageA(w, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)) != list)
    SendMessageA(w, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
}

void NoteFeatureMenuPoint(HWND tree, POINT client) { MenuPoints()[tree] = client; }

std::optional<TFeatureAction> ShowFeatureMenu(TComponent& tree, IComponentChoices& table, bool byKey) {
  HWND w = reinterpret_cast<HWND>(tree.WindowHandle());
  TControlState* st = tree.State();
  if (!w || !st || !FeatureMenuWanted(tree, table)) return std::nullopt;
  // The node is taken before the menu runs, so the action goes to the node selected when it
  // opened.
  const int node = st->SelectedNode();
  POINT at{0, 0};
  if (byKey) {
    RECT r{};
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(w, TVM_GETNEXTITEM, TVGN_CARET, 0));
    *reinterpret_cast<HTREEITEM*>(&r) = item;
    if (item && SendMessageA(w, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) at = POINT{r.right, r.bottom};
  } else {
    auto it = MenuPoints().find(w);
    if (it != MenuPoints().end()) at = it->second;
  }
  ClientToScreen(w, &at);

  const std::vector<TFeatureMenuItem> items = FeatureMenuItems();
  HMENU menu = CreatePopupMenu();
  std::vector<HBITMAP> marks;
  for (size_t i = 0; i < items.size(); ++i) {
    const TFeatureMenuItem& item = items[i];
    if (!item.visible) continue;
    if (item.action == TFeatureAction::Separator) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // Command ids are the item's index plus one, so 0 can mean no choice and ids stay right
    // although separators and invisible items are skipped.
    AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), item.caption.c_str());
    if (item.picture >= 0) {
      // Each mark is drawn on the menu colour and kept in marks until the menu is destroyed, then
      // deleted.
      marks.push_back(PictureBitmap(item.picture, 1, GetSysColor(COLOR_MENU)));
      MENUITEMINFOA mi{};
      mi.cbSize = sizeof mi;
      mi.fMask = MIIM_BITMAP;
      mi.hbmpItem = marks.back();
      SetMenuItemInfoA(menu, static_cast<UINT>(i + 1), FALSE, &mi);
    }
  }
  HWND owner = GetAncestor(w, GA_ROOT);
  SetForegroundWindow(owner);
  // TPM_RETURNCMD makes TrackPopupMenu return the chosen id, or 0 when cancelled, instead of
  // posting WM_COMMAND to the owner.
  UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
  PostMessageA(owner, WM_NULL, 0, 0);  // the menu closes properly when the user clicks elsewhere
  DestroyMenu(menu);
  for (HBITMAP b : marks) DeleteObject(b);
  if (chosen == 0 || chosen > items.size()) return std::nullopt;
  const TFeatureAction action = items[chosen - 1].action;
  ApplyFeatureAction(tree, table, node, action);
  // Repaints the tree so node pictures changed by the action show.
  InvalidateRect(w, nullptr, TRUE);
  return action;
}

}  // namespace tarn
