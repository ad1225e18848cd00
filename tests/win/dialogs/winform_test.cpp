// The live wizard in this process: designs written to a temporary folder, loaded
// through the registry into live forms, shown by the dialog manager. A timer on the
// waiting thread plays the user: it clicks, types and scrolls while the modal wait
// dispatches messages.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <deque>
#include <functional>

#include "FormText.h"
#include "TestProcess.h"
#include "WinTestFiles.h"
#include "dialogs/DialogRegistry.h"
#include "dialogs/DesignStream.h"
#include "dialogs/win32/WinDialogHost.h"
#include "dialogs/win32/WinDialogManager.h"
#include "dialogs/win32/WinForm.h"
#include "variables/VariableManager.h"

using namespace tarn;

namespace {

// The user: actions run one per timer tick while a dialog waits.
std::deque<std::function<void()>> g_user;

// Runs at most one queued user action per tick, so each action sees the effects of the previous
// one after the dialog has handled the messages between them. A timer with no window posts
// WM_TIMER to this thread's queue, so the callback only runs when the modal wait dispatches
// messages. The action is moved out and popped before it runs, so a tick dispatched while it runs
// takes the next action rather than the same one again. An empty queue makes a tick do nothing.
void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_user.empty()) return;
  auto action = std::move(g_user.front());
  g_user.pop_front();
  action();
}

// Stands in for the question the host asks before a cancel ends the wizard: no message box is
// shown. `answer` decides the outcome and `asked` counts the questions.
class TAnsweringHost : public TWinDialogHost {
 public:
  bool answer = true;
  int asked = 0;
  // In the tests, true lets Cancel end the wait with kDialogCancel, and false keeps the dialog
  // waiting for another button.
  bool ConfirmCancel(TForm&, const std::string&, const std::string&) override {
    ++asked;
    return answer;
  }
};

// Each test gets a fresh folder of designs, a dialog registry whose factory builds live TWinForm
// objects, and a 30 ms thread timer that drives g_user.
class LiveWizard : public ::testing::Test {
 protected:
  // The order matters: the registry is set up on the new folder before the factory is set, and
  // Load's dynamic_cast relies on that factory.
  void SetUp() override {
    folder_ = test::FreshTempFolder("tarn-winform");
    InitDialogs(folder_);
    Dialogs().SetFactory(BuildWinForm);
    timer_ = SetTimer(nullptr, 0, 30, Tick);
    // Clears actions left queued by an earlier test, because their references point at forms that
    // no longer exist.
    g_user.clear();
  }
  // The timer is killed and the queue emptied before the dialogs are freed, so no leftover action
  // can touch a destroyed form; the folder goes last, once nothing loaded from it remains.
  void TearDown() override {
    KillTimer(nullptr, timer_);
    g_user.clear();
    FreeDialogs();
    Dialogs().SetFactory({});
    test::RemoveTestFolder(folder_);
  }

  // Loads a design (components indented by two blanks) under `key`; `form` adds
  // lines to the form's own properties.
  TWinForm& Load(const std::string& key, const std::string& body, const std::string& rules = "",
                 const std::string& form = "  ClientWidth = 400\n  ClientHeight = 200\n") {
    // Key "1" becomes folder_ + "d1.dfm", so every key gets its own design file.
    std::string path = folder_ + "d" + key + ".dfm";
    // The body is wrapped in a top-level TPoolTemplate object, parsed as form text and written in
    // its binary resource form, which LoadDialog then reads.
    test::WriteFileText(path, WriteDesignResource(ParseFormText("object F: TPoolTemplate\n" + form + body + "end\n")));
    // The rules go beside the design as "<path>.oruf"; with no rules this is an empty file.
    test::WriteFileText(path + ".oruf", rules);
    // The reference cast throws std::bad_cast if the factory built anything but a TWinForm.
    return dynamic_cast<TWinForm&>(LoadDialog(key, path));
  }
  // FindComponent's result is dereferenced unchecked, so the name must exist in the design. A
  // component with no window yields a null HWND.
  static HWND Control(TWinForm& f, const std::string& name) {
    return reinterpret_cast<HWND>(f.FindComponent(name)->WindowHandle());
  }
  static void Click(HWND w) { SendMessageA(w, BM_CLICK, 0, 0); }
  // Texts longer than 511 characters come back cut to the buffer.
  static std::string Text(HWND w) {
    char buf[512] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
  }

  // Members are built in declaration order, so host_ exists before manager_ keeps a reference to
  // it.
  test::TTestProcess process_;
  TAnsweringHost host_;
  TWinDialogManager manager_{host_};
  std::string folder_;
  UINT_PTR timer_ = 0;
};

// The tests expect Next, Back and Cancel to end a wait with kDialogNext, kDialogBack and
// kDialogCancel. They expect btnRepair to end it with kDialogCustom and its own name.
const char* kButtons =
    "  object Next: TButton\n    Left = 230\n    Top = 160\n    Width = 75\n    Height = 25\n    Caption = 'Next'\n    Tag = 1\n  end\n"
    "  object Back: TButton\n    Left = 150\n    Top = 160\n    Width = 75\n    Height = 25\n    Caption = 'Back'\n    Tag = 2\n  end\n"
    "  object Cancel: TButton\n    Left = 310\n    Top = 160\n    Width = 75\n    Height = 25\n    Caption = 'Cancel'\n    Tag = 3\n  end\n"
    "  object btnRepair: TBitBtn\n    Left = 10\n    Top = 160\n    Width = 75\n    Height = 25\n    Caption = 'Repair'\n    Tag = 5\n  end\n";

}  // namespace

TEST_F(LiveWizard, ButtonRolesEndTheModalWait) {
  TWinForm& f = Load("1", kButtons);
  struct Case {
    const char* button;
    bool confirm;
    int code;
    const char* custom;
  } cases[] = {{"Next", true, kDialogNext, ""}, {"Back", true, kDialogBack, ""}, {"btnRepair", true, kDialogCustom, "btnRepair"},
               {"Cancel", true, kDialogCancel, ""}};
  // Each round prepares the dialog again, queues a single click and waits modally until that click
  // ends the wait.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    manager_.PrepareDialog("1");
    // Capturing c by reference is enough because the action runs inside ShowDialog, before the
    // loop moves on.
    g_user.push_back([&] { Click(Control(f, c.button)); });
    TShowResult r = manager_.ShowDialog("1", true);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.custom, c.custom);
    EXPECT_TRUE(IsWindowVisible(f.Window())) << "a modal dialog stays visible after it returns";
    manager_.ReleaseDialog("1");
  }
  // The confirmed cancel disabled its button; a refused one keeps the dialog waiting.
  EXPECT_FALSE(IsWindowEnabled(Control(f, "Cancel")));
  // The Cancel button is enabled again, so the refused round can click it.
  EnableWindow(Control(f, "Cancel"), TRUE);
  // From here on, the host refuses to cancel.
  host_.answer = false;
  manager_.PrepareDialog("1");
  g_user.push_back([&] { Click(Control(f, "Cancel")); });
  g_user.push_back([&] { Click(Control(f, "Next")); });
  EXPECT_EQ(manager_.ShowDialog("1", true).code, kDialogNext);
  // There are two questions: one from the confirmed Cancel round of the loop and one from the
  // refused click.
  EXPECT_EQ(host_.asked, 2);
}

TEST_F(LiveWizard, ControlsWriteTheirVariablesBack) {
  // In this C++ literal each backslash is written four times, so the variable holds doubled
  // backslashes. The edit is expected to show "C:\Program Files\Product\" with single ones.
  Variables().DefineVariable("TARGETDIR", "C:\\\\Program Files\\\\Product\\\\", "test");
  // The value "true" prepares the check box as checked, and the click later unchecks it.
  Variables().DefineVariable("INSTALLDESKTOP", "true", "test");
  TWinForm& f = Load("2", std::string(kButtons) +
                              "  object Dest: TEdit\n    Left = 10\n    Top = 10\n    Width = 300\n    Height = 21\n    Tag = 2\n    Hint = 'TARGETDIR'\n  end\n"
                              "  object Desk: TRzCheckBox\n    Left = 10\n    Top = 40\n    Width = 200\n    Height = 17\n    Caption = 'Desktop icon'\n    Hint = '$INSTALLDESKTOP$'\n  end\n"
                              "  object Kind: TListBox\n    Left = 10\n    Top = 64\n    Width = 120\n    Height = 60\n    Hint = 'KIND'\n    Items.Strings = (\n      'Full'\n      'Minimal')\n  end\n"
                              "  object Speed: TTrackBar\n    Left = 140\n    Top = 64\n    Width = 150\n    Height = 30\n    Max = 10\n    Hint = 'SPEED'\n  end\n");
  manager_.PrepareDialog("2");
  EXPECT_EQ(Text(Control(f, "Dest")), "C:\\Program Files\\Product\\");
  EXPECT_EQ(SendMessageA(Control(f, "Desk"), BM_GETCHECK, 0, 0), BST_CHECKED);
  g_user.push_back([&] { SetWindowTextA(Control(f, "Dest"), "D:\\Apps\\Product\\"); });
  g_user.push_back([&] { Click(Control(f, "Desk")); });
  g_user.push_back([&] {
    HWND list = Control(f, "Kind");
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a user's choice would produce
    // is sent by hand.
    SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  });
  g_user.push_back([&] {
    HWND bar = Control(f, "Speed");
    SendMessageA(bar, TBM_SETPOS, TRUE, 7);
    // TBM_SETPOS does not notify either, so the end-of-track scroll message goes to the parent
    // explicitly.
    SendMessageA(GetParent(bar), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
  });
  g_user.push_back([&] { Click(Control(f, "Next")); });
  EXPECT_EQ(manager_.ShowDialog("2", true).code, kDialogNext);
  EXPECT_EQ(Variables().GetVariable("TARGETDIR"), "D:\\Apps\\Product\\");
  // The unchecked box is written back as upper-case "FALSE", even though it was prepared from
  // "true".
  EXPECT_EQ(Variables().GetVariable("INSTALLDESKTOP"), "FALSE");
  // A hint between dollar signs names the variable itself; no variable with the dollar signs in
  // its name is created.
  EXPECT_FALSE(Variables().VariableExists("$INSTALLDESKTOP$"));
  // Index 1 of the list is "Minimal", so the item's text is stored, not its index.
  EXPECT_EQ(Variables().GetVariable("KIND"), "Minimal");
  EXPECT_EQ(Variables().GetVariable("SPEED"), "7");
}

TEST_F(LiveWizard, QuitOrDestroyedWindowEndsTheWaitAsCancel) {
  TWinForm& f = Load("3", kButtons);
  manager_.PrepareDialog("3");
  // A quit message arrives while the dialog waits.
  g_user.push_back([] { PostQuitMessage(5); });
  EXPECT_EQ(manager_.ShowDialog("3", true).code, kDialogCancel);
  MSG msg;
  // The wait must leave WM_QUIT in the queue, with its exit code 5, for the outer loop.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT goes on to the loop above";
  EXPECT_EQ(msg.wParam, 5u);
  // A close request is refused: the dialog stays and goes on waiting.
  HMENU sys = GetSystemMenu(f.Window(), FALSE);
  // Close is greyed in the system menu.
  EXPECT_TRUE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  char about[64] = {};
  // The form adds its own system-menu entry under command id 1025.
  GetMenuStringA(sys, 1025, about, sizeof about, MF_BYCOMMAND);
  EXPECT_STREQ(about, "About Tarnwickdale Wizard...");
  // WM_CLOSE is sent straight to the window, because closing through the menu is disabled.
  g_user.push_back([&] { SendMessageA(f.Window(), WM_CLOSE, 0, 0); });
  g_user.push_back([&] { EXPECT_TRUE(IsWindowVisible(f.Window())); Click(Control(f, "Next")); });
  EXPECT_EQ(manager_.ShowDialog("3", true).code, kDialogNext);
  // Destroying the window ends the wait the same way a quit does.
  g_user.push_back([&] { DestroyWindow(f.Window()); });
  EXPECT_EQ(manager_.ShowDialog("3", true).code, kDialogCancel);
}

TEST_F(LiveWizard, EqualSizesKeepThePlaceADifferentSizeIsCentred) {
  // Dialogs "4" and "5" share the default 400 x 200 client size, and "6" gets 500 x 300.
  TWinForm& a = Load("4", kButtons);
  TWinForm& b = Load("5", kButtons);
  TWinForm& c = Load("6", kButtons, "", "  ClientWidth = 500\n  ClientHeight = 300\n");
  auto where = [](TWinForm& f) {
    RECT r;
    GetWindowRect(f.Window(), &r);
    return std::make_pair(r.left, r.top);
  };
  for (const char* k : {"4", "5", "6"}) manager_.PrepareDialog(k);
  g_user.push_back([&] {
    // The user drags dialog "4" to (20, 30) before going on.
    SetWindowPos(a.Window(), nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Click(Control(a, "Next"));
  });
  manager_.ShowDialog("4", true);
  g_user.push_back([&] { Click(Control(b, "Next")); });
  manager_.ShowDialog("5", true);
  // The next dialog of equal size opens where the user left the previous one.
  EXPECT_EQ(where(b), std::make_pair(20L, 30L));
  EXPECT_FALSE(IsWindowVisible(a.Window())) << "the previous dialog hides once the next one shows";
  g_user.push_back([&] { Click(Control(c, "Next")); });
  manager_.ShowDialog("6", true);
  RECT work, r;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(c.Window(), &r);
  // The midpoints of the dialog and the work area may differ by at most 2 pixels, which allows for
  // integer rounding of the centre.
  EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 2);
}

// The licence's accept choice is enabled by a rule once the text was scrolled to its end;
// a text that fits counts as read at once.
TEST_F(LiveWizard, ReadToEndEnablesTheAcceptChoice) {
  // Accept starts disabled in the design and this is the only rule, so only this condition
  // becoming true can enable it.
  const std::string rule = "IF (Licence.MaxLength = 2147483647)  THEN  Accept.Enabled := True;\r\n";
  auto design = [](const std::string& lines) {
    return std::string(kButtons) +
           "  object Licence: TMemo\n    Left = 10\n    Top = 10\n    Width = 300\n    Height = 60\n    ReadOnly = True\n"
           "    ScrollBars = ssVertical\n    Lines.Strings = (\n" + lines + ")\n  end\n"
           "  object Accept: TRzRadioButton\n    Left = 10\n    Top = 80\n    Width = 200\n    Height = 17\n    Caption = 'I accept'\n    Enabled = False\n  end\n";
  };
  std::string longText;
  // Sixty lines are far more than the 60-pixel-high memo can show, so the end starts out hidden.
  for (int i = 0; i < 60; ++i) longText += "      'line " + std::to_string(i) + "'\n";
  TWinForm& f = Load("7", design(longText), rule);
  manager_.PrepareDialog("7");
  // An empty tick gives the dialog time to show before the first check.
  g_user.push_back([] {});
  g_user.push_back([&] {
    EXPECT_FALSE(IsWindowEnabled(Control(f, "Accept"))) << "not before the end was shown";
    // SB_BOTTOM scrolls the memo to its end, as a user dragging the scroll bar down would.
    SendMessageA(Control(f, "Licence"), WM_VSCROLL, SB_BOTTOM, 0);
  });
  // Another empty tick lets the rules run on the scroll before the check.
  g_user.push_back([] {});
  g_user.push_back([&] {
    EXPECT_TRUE(IsWindowEnabled(Control(f, "Accept")));
    Click(Control(f, "Next"));
  });
  manager_.ShowDialog("7", true);

  TWinForm& shortOne = Load("8", design("      'short'\n"), rule);
  manager_.PrepareDialog("8");
  g_user.push_back([] {});  // may run while the previous dialog hides, before the new one is shown
  g_user.push_back([&] {
    EXPECT_TRUE(IsWindowEnabled(Control(shortOne, "Accept"))) << "a licence that fits is read";
    Click(Control(shortOne, "Next"));
  });
  manager_.ShowDialog("8", true);
}

// Containers paint their own colour, and labels on them take it as background.
TEST_F(LiveWizard, PanelsPaintTheirColour) {
  TWinForm& f = Load("9", std::string(kButtons) +
                              "  object Banner: TPanel\n    Left = 0\n    Top = 0\n    Width = 400\n    Height = 50\n    BevelOuter = bvNone\n    Color = clRed\n"
                              "    object Heading: TLabel\n      Left = 10\n      Top = 10\n      Width = 100\n      Height = 16\n      Caption = 'x'\n    end\n  end\n");
  manager_.PrepareDialog("9");
  g_user.push_back([] {});
  g_user.push_back([&] {
    // Drawn into a memory bitmap, so windows of other tests on the same screen do not matter.
    HWND banner = Control(f, "Banner");
    // The bitmap matches the 400 x 50 panel, so every point of the panel lands in it.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 400, 50);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The panel erases its background into the memory DC as it would on screen.
    SendMessageA(banner, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
    // The point (300, 40) lies well inside the panel and away from the label at (10, 10).
    EXPECT_EQ(GetPixel(mem, 300, 40), RGB(255, 0, 0));
    // The label on it is painted on the panel's colour.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(f.Window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(mem),
                                                       reinterpret_cast<LPARAM>(Control(f, "Heading"))));
    LOGBRUSH lb{};
    ASSERT_TRUE(GetObjectA(brush, sizeof lb, &lb));
    EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
    // The old object is selected back first, because a bitmap still selected into a DC cannot be
    // deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    Click(Control(f, "Next"));
  });
  manager_.ShowDialog("9", true);
}

// Every class a design may use becomes its native control (the non-visual ones none),
// is prepared and shown without harm.
TEST_F(LiveWizard, EveryDesignClassBecomesAControl) {
  // Each class the test expects the design loader to accept appears exactly once, each paired with
  // the window class its control should create.
  struct Case {
    const char* cls;
    const char* window;  // expected window class; "" for none
  } cases[] = {
      {"TLabel", "Static"},           {"TEdit", "Edit"},
      {"TMemo", "Edit"},              {"TButton", "Button"},
      {"TRzCheckBox", "Button"},      {"TRzRadioButton", "Button"},
      {"TListBox", "ListBox"},        {"TComboBox", "ComboBox"},
      {"TGroupBox", "Button"},        {"TPanel", "TarnPanel"},
      {"TBitBtn", "Button"},          {"TSpeedButton", "Button"},
      {"TMaskEdit", "Edit"},          {"TImage", "Static"},
      {"TShape", "TarnShape"},        {"TBevel", "TarnShape"},
      {"TStaticText", "Static"},      {"TGauge", "msctls_progress32"},
      {"TPageControl", "SysTabControl32"}, {"TRichEdit", "RichEdit20A"},
      {"TTrackBar", "msctls_trackbar32"}, {"TProgressBar", "msctls_progress32"},
      {"TUpDown", "msctls_updown32"}, {"TAnimate", "SysAnimate32"},
      {"TCheckListBox", "SysListView32"}, {"TTreeView", "SysTreeView32"},
      {"THTMLViewer", "RichEdit20A"}, {"TFileListBox", "ListBox"},
      {"TDirectoryListBox", "ListBox"}, {"TDriveComboBox", "ComboBox"},
      {"TFilterComboBox", "ComboBox"}, {"TPTShellTree", "SysTreeView32"},
      {"TPTShellList", "SysListView32"}, {"TPTShellCombo", "ComboBoxEx32"},
      {"TFlashFrame", "Static"},      {"TRzFormShape", ""},
      {"TRzBmpButton", "Button"},     {"TVistaGlass", ""},
  };
  std::string body = kButtons;
  int i = 0;
  for (const auto& c : cases) {
    std::string name = std::string("C") + std::to_string(i);
    body += "  object " + name + ": " + c.cls + "\n";
    // Only classes with a window get a position, in a grid of 6 columns. For example, i = 7 gives
    // Left 5 + 1*65 = 70 and Top 5 + 1*22 = 27.
    if (*c.window) {
      body += "    Left = " + std::to_string(5 + (i % 6) * 65) + "\n    Top = " + std::to_string(5 + (i / 6) * 22) +
              "\n    Width = 60\n    Height = 20\n";
    }
    // A page control gets one sheet holding a label, so the test can check which page is active
    // and which control is the label's parent.
    if (std::string(c.cls) == "TPageControl")
      body += "    ActivePage = Sheet\n    object Sheet: TTabSheet\n      Caption = 'Page'\n      object OnSheet: TLabel\n"
              "        Left = 2\n        Top = 2\n        Width = 30\n        Height = 13\n        Caption = 'x'\n      end\n    end\n";
    body += "  end\n";
    ++i;
  }
  TWinForm& f = Load("10", body, "", "  ClientWidth = 400\n  ClientHeight = 200\n");
  manager_.PrepareDialog("10");
  g_user.push_back([&] { Click(Control(f, "Next")); });
  EXPECT_EQ(manager_.ShowDialog("10", true).code, kDialogNext);
  // The 39 classes of the designs, tab sheets included.
  EXPECT_EQ(std::size(cases) + 1, DesignClassNames().size());
  i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    HWND w = Control(f, "C" + std::to_string(i++));
    char cls[64] = {};
    // A class without a window leaves cls empty, which matches the "" expected for it.
    if (w) GetClassNameA(w, cls, sizeof cls);
    // The comparison ignores case, so for example "Static" matches "STATIC".
    EXPECT_STRCASEEQ(cls, c.window);
  }
  HWND sheet = Control(f, "Sheet");
  ASSERT_NE(sheet, nullptr);
  // The active sheet must be shown, not just created.
  EXPECT_TRUE(IsWindowVisible(sheet)) << "the active page shows";
  // The label is created inside its sheet, not on the form.
  EXPECT_EQ(GetParent(Control(f, "OnSheet")), sheet);
}

namespace {
// Two upper-case digits per byte, high nibble first; for example, byte 0xB5 becomes "B5".
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : bytes) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}
// Little-endian: 70 becomes the bytes 70, 0, 0, 0.
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A 24-bit BMP file of 2 x 3 pixels.
std::string TinyBmp() {
  // A row of 2 pixels takes 6 bytes and is padded to 8, because BMP rows are multiples of 4 bytes.
  // Three rows make 24 pixel bytes, after 14 + 40 header bytes at offset 54, for a file of 78
  // bytes.
  const uint32_t rowBytes = 8, pixels = rowBytes * 3, offset = 14 + 40;
  std::string f = "BM" + Le32(offset + pixels) + Le32(0) + Le32(offset);
  // The positive height of 3 makes the rows run bottom-up. The four literal bytes carry the plane
  // count and the bit count.
  f += Le32(40) + Le32(2) + Le32(3) + std::string("\x01\x00\x18\x00", 4) + Le32(0) + Le32(pixels) + Le32(2835) +
       Le32(2835) + Le32(0) + Le32(0);
  // The pixel bytes and the row padding are all 0x7F; the test only reads the picture's size.
  f += std::string(pixels, '\x7F');
  return f;
}
// A GIF file of 1 x 1 pixel.
std::string TinyGif() {
  // The length 43 is given explicitly because the literal holds zero bytes, which would otherwise
  // end the string early.
  return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF\x21\xF9\x04\x01\x00\x00\x00\x00\x2C"
                     "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 43);
}
}  // namespace

// Pictures of image controls: BMP directly, other formats through the system's loader.
TEST_F(LiveWizard, ImagesShowTheirPictures) {
  auto image = [](const char* name, const std::string& graphicClass, const std::string& file) {
    // Picture.Data holds a one-byte length, the graphic class name and the 32-bit size, followed
    // by the file. For "TBitmap" that first byte is 7.
    std::string data = std::string(1, static_cast<char>(graphicClass.size())) + graphicClass + Le32(file.size()) + file;
    return std::string("  object ") + name + ": TImage\n    Left = 10\n    Top = 10\n    Width = 40\n    Height = 40\n" +
           "    Picture.Data = {\n      " + Hex(data) + "}\n  end\n";
  };
  TWinForm& f = Load("11", std::string(kButtons) + image("Bmp", "TBitmap", TinyBmp()) +
                               image("Gif", "TGIFImage", TinyGif()) + image("Junk", "TBitmap", "BMnot a bitmap"));
  manager_.PrepareDialog("11");
  g_user.push_back([&] { Click(Control(f, "Next")); });
  manager_.ShowDialog("11", true);
  struct Case {
    const char* name;
    int width, height;  // 0: no picture
  } cases[] = {{"Bmp", 2, 3}, {"Gif", 1, 1}, {"Junk", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // STM_GETIMAGE returns the bitmap the static control shows, or null when the picture could not
    // be loaded.
    auto bmp = reinterpret_cast<HBITMAP>(SendMessageA(Control(f, c.name), STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    if (c.width == 0) {
      EXPECT_EQ(bmp, nullptr);
      continue;
    }
    ASSERT_NE(bmp, nullptr);
    ASSERT_TRUE(GetObjectA(bmp, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
  }
}

// Typing into a mask edit: literals are skipped, refused characters change nothing,
// and the bound variable gets the value with the mask's literals.
TEST_F(LiveWizard, MaskEditTypesThroughItsMask) {
  TWinForm& f = Load("12", std::string(kButtons) +
                               "  object Date: TMaskEdit\n    Left = 10\n    Top = 10\n    Width = 120\n    Height = 21\n"
                               "    EditMask = '!99/99/0000;1;_'\n    Hint = 'DATE'\n    MaxLength = 10\n  end\n");
  manager_.PrepareDialog("12");
  g_user.push_back([&] {
    HWND e = Control(f, "Date");
    // Before any typing, the mask shows blanks as '_' between its literal slashes.
    EXPECT_EQ(Text(e), "__/__/____");
    SetFocus(e);
    // An empty selection puts the caret at the start of the mask.
    SendMessageA(e, EM_SETSEL, 0, 0);
    // The 'x' is refused and the slashes are stepped over, so "12x252024" fills the mask as 12, 25
    // and 2024.
    for (char ch : std::string("12x252024")) SendMessageA(e, WM_CHAR, static_cast<WPARAM>(ch), 0);
    EXPECT_EQ(Text(e), "12/25/2024");
    Click(Control(f, "Next"));
  });
  manager_.ShowDialog("12", true);
  EXPECT_EQ(Variables().GetVariable("DATE"), "12/25/2024");
}

// The HTML viewer: a link starts the program its address names (not its text), and a
// meta refresh loads the next page after its delay and gives the dialog its title.
TEST_F(LiveWizard, HtmlViewerLinksAndMetaRefresh) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  // The probe is built beside this test program and copied into folder_. It writes started.txt
  // beside itself, so the test finds the file there.
  std::string probe = std::string(exe).substr(0, std::string(exe).rfind('\\') + 1) + "hotspot_probe.exe";
  ASSERT_TRUE(CopyFileA(probe.c_str(), (folder_ + "probe.exe").c_str(), FALSE));
  // The page reloads after one second into next.htm. The link's address names the probe together
  // with the parameter "clicked".
  test::WriteFileText(folder_ + "index.htm",
                      "<html><head><title>Start</title><meta http-equiv=\"refresh\" content=\"1; URL=next.htm\"></head>"
                      "<body><p>Run <a href=\"probe.exe clicked\">the tool</a> now.</p></body></html>");
  test::WriteFileText(folder_ + "next.htm", "<html><head><title>Second page</title></head><body>Next</body></html>");
  TWinForm& f = Load("13", std::string(kButtons) +
                               "  object Viewer: THTMLViewer\n    Left = 10\n    Top = 10\n    Width = 300\n    Height = 100\n"
                               "    Tag = 1\n  end\n");
  manager_.PrepareDialog("13");
  HWND viewer = Control(f, "Viewer");
  g_user.push_back([&] {
    // A click on the link's text, as the rich edit reports it.
    std::string text = Text(viewer);
    // The rich edit's plain text holds the link's words but not its address. The expected
    // parameter can only come from the address the form kept.
    LONG at = static_cast<LONG>(text.find("the tool"));
    ENLINK link{};
    link.nmhdr.hwndFrom = viewer;
    link.nmhdr.idFrom = GetDlgCtrlID(viewer);
    link.nmhdr.code = EN_LINK;
    link.msg = WM_LBUTTONUP;
    // The character range is 8 long, the length of "the tool".
    link.chrg = {at, at + 8};
    // The notification goes to the form, just as the rich edit would send it to its parent.
    SendMessageA(f.Window(), WM_NOTIFY, link.nmhdr.idFrom, reinterpret_cast<LPARAM>(&link));
  });
  for (int i = 0; i < 60; ++i) g_user.push_back([] {});  // about two seconds: the refresh fires
  g_user.push_back([&] { Click(Control(f, "Next")); });
  manager_.ShowDialog("13", true);
  std::string started;
  // The probe runs in its own process, so the file is polled for up to 100 x 50 ms = 5 s. Its
  // rename-on-finish means a non-empty read is complete.
  for (int i = 0; i < 100 && started.empty(); ++i) {
    started = test::ReadFileText(folder_ + "started.txt");
    Sleep(50);
  }
  EXPECT_NE(started.find("clicked"), std::string::npos);
  // The dialog's title must follow the title of the refreshed page, not of the first one.
  EXPECT_EQ(Text(f.Window()), "Second page");
  EXPECT_NE(Text(viewer).find("Next"), std::string::npos);
}

// Combo boxes and check list boxes: prepared from their variables, written back on change.
TEST_F(LiveWizard, CombosAndCheckListsFollowTheirVariables) {
  // PARTS lists the checked items separated by $NEWLINE$.
  Variables().DefineVariable("PARTS", "Alpha$NEWLINE$Gamma", "test");
  // The lower-case "minimal" must still select "Minimal".
  Variables().DefineVariable("KIND", "minimal", "test");
  TWinForm& f = Load("14", std::string(kButtons) +
                               "  object Kind: TComboBox\n    Left = 10\n    Top = 10\n    Width = 120\n    Height = 21\n"
                               "    Style = csDropDownList\n    Hint = 'KIND'\n    Items.Strings = (\n      'Full'\n      'Minimal')\n  end\n"
                               "  object Parts: TCheckListBox\n    Left = 140\n    Top = 10\n    Width = 120\n    Height = 80\n"
                               "    Hint = 'PARTS'\n    Items.Strings = (\n      'Alpha'\n      'Beta'\n      'Gamma')\n  end\n");
  manager_.PrepareDialog("14");
  HWND combo = Control(f, "Kind"), list = Control(f, "Parts");
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1) << "the item equal to the value, ignoring case";
  EXPECT_TRUE(ListView_GetCheckState(list, 0));
  EXPECT_FALSE(ListView_GetCheckState(list, 1));
  EXPECT_TRUE(ListView_GetCheckState(list, 2));
  g_user.push_back([&] {
    // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand.
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    SendMessageA(f.Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    ListView_SetCheckState(list, 1, TRUE);  // the list view tells the form itself
  });
  g_user.push_back([&] { Click(Control(f, "Next")); });
  manager_.ShowDialog("14", true);
  EXPECT_EQ(Variables().GetVariable("KIND"), "Full");
  // The write-back lists the checked items in list order.
  EXPECT_EQ(Variables().GetVariable("PARTS"), "Alpha$NEWLINE$Beta$NEWLINE$Gamma");
}

// A button with a glyph draws it beside its caption, its bottom-left colour transparent,
// and still ends the dialog by its role.
TEST_F(LiveWizard, GlyphButtonsDrawTheirGlyph) {
  // 2 x 2 pixels, bottom row first: magenta (transparent), red; then red, red.
  const std::string px = std::string("\xFF\x00\xFF\x00\x00\xFF\x00\x00", 8) + std::string("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);
  // 14 + 40 header bytes are followed by 16 pixel bytes: 2 rows of 6 bytes, each padded to 8. The
  // file is 70 bytes in total.
  std::string bmp = "BM" + Le32(14 + 40 + 16) + Le32(0) + Le32(14 + 40) + Le32(40) + Le32(2) + Le32(2) +
                    std::string("\x01\x00\x18\x00", 4) + Le32(0) + Le32(16) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0) + px;
  TWinForm& f = Load("15", std::string(kButtons) +
                               "  object Go: TBitBtn\n    Left = 10\n    Top = 10\n    Width = 75\n    Height = 25\n"
                               "    Caption = 'Go'\n    Tag = 1\n    Glyph.Data = {\n      " + Hex(Le32(bmp.size()) + bmp) + "}\n  end\n");
  manager_.PrepareDialog("15");
  HWND go = Control(f, "Go");
  // A glyph makes the form draw the button itself.
  EXPECT_EQ(GetWindowLongA(go, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 75, 25);
  HGDIOBJ old = SelectObject(mem, canvas);
  // The drawing request is built by hand, so the form paints into the memory canvas rather than
  // onto the screen.
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_BUTTON;
  di.CtlID = GetDlgCtrlID(go);
  di.itemAction = ODA_DRAWENTIRE;
  di.hwndItem = go;
  di.hDC = mem;
  di.rcItem = {0, 0, 75, 25};
  SendMessageA(f.Window(), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
  int red = 0, magenta = 0;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 75; ++x) {
      COLORREF c = GetPixel(mem, x, y);
      red += c == RGB(255, 0, 0);
      magenta += c == RGB(255, 0, 255);
    }
  SelectObject(mem, old);
  DeleteObject(canvas);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  // Of the 4 glyph pixels, the magenta one is transparent. That leaves exactly 3 red pixels on the
  // 75 x 25 canvas, one for each opaque pixel.
  EXPECT_EQ(red, 3);
  EXPECT_EQ(magenta, 0);
  g_user.push_back([&] { Click(go); });
  // The Go button's Tag of 1 gives it the role of Next, as in kButtons.
  EXPECT_EQ(manager_.ShowDialog("15", true).code, kDialogNext);
}

// Folder controls: prepared from the start folder and their variables, and a folder the
// user picks is written back.
TEST_F(LiveWizard, FolderControlsShowAndWriteFolders) {
  CreateDirectoryA((folder_ + "a").c_str(), nullptr);
  // For example, "...\tarn-winform\" becomes "...\tarn-winform".
  std::string base = folder_.substr(0, folder_.size() - 1);  // folders without their trailing backslash
  // Product\Sub does not exist under folder_, so the directory list must fall back to folder_.
  Variables().DefineVariable("TARGETDIR", folder_ + "Product\\Sub\\", "test");
  Variables().DefineVariable("PICK", folder_ + "a", "test");
  TWinForm& f = Load("16", std::string(kButtons) +
                               "  object Dirs: TDirectoryListBox\n    Left = 10\n    Top = 10\n    Width = 150\n    Height = 100\n"
                               "    Tag = 1\n  end\n"
                               "  object Tree: TPTShellTree\n    Left = 170\n    Top = 10\n    Width = 200\n    Height = 140\n"
                               "    Hint = 'PICK'\n  end\n");
  manager_.PrepareDialog("16");
  EXPECT_STRCASEEQ(f.FindComponent("Dirs")->GetProp("Directory").value_or("").c_str(), base.c_str())
      << "the deepest existing folder on the way to TARGETDIR";
  EXPECT_STRCASEEQ(f.FindComponent("Tree")->GetProp("Path").value_or("").c_str(), (folder_ + "a").c_str());
  g_user.push_back([&] {
    HWND tree = Control(f, "Tree");
    // The tree starts on folder "a", because PICK names it. Its parent is folder_, so that is the
    // folder the user picks.
    auto selected = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    auto parent = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(selected)));
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(parent));
  });
  g_user.push_back([&] { Click(Control(f, "Next")); });
  manager_.ShowDialog("16", true);
  // The picked folder is written back without a trailing backslash.
  EXPECT_STRCASEEQ(Variables().GetVariable("PICK").c_str(), base.c_str());
}
