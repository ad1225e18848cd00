// The class table: the 39 control classes and the form, with their properties as the
// property editor shows them (names, types, defaults, inheritance).
#include "dialogs/Components.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_set>

#include "common/Strings.h"

namespace tarn {

namespace {

// ---- Identifier types

const TIdentType kAlign{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, {}};
// kAnchors, like each identifier type up to kHtmlBorder, gives only a list of names; E wraps such
// a type as an enumeration and S as a set, whose defaults are bracketed lists such as
// "[akLeft,akTop]".
const TIdentType kAnchors{"TAnchors", {"akLeft", "akTop", "akRight", "akBottom"}, {}};
const TIdentType kAlignment{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}, {}};
// A two-name subset of kAlignment's names, used for the Alignment of TRzCheckBox and
// TRzRadioButton, so taCenter is not among their identifiers.
const TIdentType kLeftRight{"TLeftRight", {"taLeftJustify", "taRightJustify"}, {}};
const TIdentType kLayout{"TTextLayout", {"tlTop", "tlCenter", "tlBottom"}, {}};
const TIdentType kBorderStyle{"TBorderStyle", {"bsNone", "bsSingle"}, {}};
// The form's border styles repeat bsNone and bsSingle from kBorderStyle and add four more; TForm
// uses this type while the controls use kBorderStyle.
const TIdentType kFormBorderStyle{"TFormBorderStyle",
                                 {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}, {}};
const TIdentType kBorderIcons{"TBorderIcons", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}, {}};
const TIdentType kPosition{"TPosition",
                          {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                           "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
                          {}};
const TIdentType kFormStyle{"TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}, {}};
const TIdentType kWindowState{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}, {}};
const TIdentType kScrollStyle{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, {}};
const TIdentType kComboStyle{"TComboBoxStyle",
                            {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"},
                            {}};
const TIdentType kListStyle{"TListBoxStyle",
                           {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"},
                           {}};
const TIdentType kCheckState{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}, {}};
// Font.Style is the only set built from this type; its default "[]" is the empty set.
const TIdentType kFontStyles{"TFontStyles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, {}};
const TIdentType kFontPitch{"TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}, {}};
const TIdentType kEditCharCase{"TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, {}};
const TIdentType kPanelBevel{"TPanelBevel", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}, {}};
const TIdentType kBevelShape{"TBevelShape",
                            {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"},
                            {}};
const TIdentType kBevelStyle{"TBevelStyle", {"bsLowered", "bsRaised"}, {}};
const TIdentType kShapeType{"TShapeType",
                           {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}, {}};
const TIdentType kPenStyle{"TPenStyle",
                          {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}, {}};
const TIdentType kBrushStyle{"TBrushStyle",
                            {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
                             "bsDiagCross"},
                            {}};
const TIdentType kStaticBorder{"TStaticBorderStyle", {"sbsNone", "sbsSingle", "sbsSunken"}, {}};
const TIdentType kGaugeKind{"TGaugeKind", {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"}, {}};
const TIdentType kTabPosition{"TTabPosition", {"tpTop", "tpBottom", "tpLeft", "tpRight"}, {}};
const TIdentType kTabStyle{"TTabStyle", {"tsTabs", "tsButtons", "tsFlatButtons"}, {}};
const TIdentType kTrackOrientation{"TTrackBarOrientation", {"trHorizontal", "trVertical"}, {}};
const TIdentType kTickMark{"TTickMark", {"tmBottomRight", "tmTopLeft", "tmBoth"}, {}};
// These names share the "ts" prefix with kTabStyle's; each property holds a pointer to one type,
// so the two lists stay apart.
const TIdentType kTickStyle{"TTickStyle", {"tsNone", "tsAuto", "tsManual"}, {}};
const TIdentType kProgressOrientation{"TProgressBarOrientation", {"pbHorizontal", "pbVertical"}, {}};
const TIdentType kUDAlign{"TUDAlignButton", {"udLeft", "udRight"}, {}};
const TIdentType kUDOrientation{"TUDOrientation", {"udHorizontal", "udVertical"}, {}};
const TIdentType kCommonAVI{"TCommonAVI",
                           {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer", "aviCopyFiles", "aviCopyFile",
                            "aviRecycleFile", "aviEmptyRecycle", "aviDeleteFile"},
                           {}};
const TIdentType kSortType{"TSortType", {"stNone", "stData", "stText", "stBoth"}, {}};
const TIdentType kButtonLayout{"TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}, {}};
const TIdentType kBitBtnKind{"TBitBtnKind",
                            {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry",
                             "bkIgnore", "bkAll"},
                            {}};
const TIdentType kFileType{"TFileType",
                          {"ftReadOnly", "ftHidden", "ftSystem", "ftVolumeID", "ftDirectory", "ftArchive", "ftNormal"},
                          {}};
const TIdentType kTextCase{"TTextCase", {"tcLowerCase", "tcUpperCase"}, {}};
const TIdentType kHtmlBorder{"THTMLBorderStyle", {"htFocused", "htNone", "htSingle"}, {}};

// Marks the system colour entries: the cast gives the int32_t value of 0xFF000000, and OR-ing in a
// small index fills the low bits, e.g. kSys | 15 for clBtnFace is 0xFF00000F, a negative int32_t.
const int32_t kSys = static_cast<int32_t>(0xFF000000u);
// Unlike the name-only types, kColor, kCursor, kCharset and kModalResult pair each identifier with
// an integer; N wraps them as IntIdent properties whose default is an identifier, e.g.
// "clWindowText" for Font.Color. Only kColor passes true as its last field.
const TIdentType kColor{"TColor",
                       {},
                       {{"clBlack", 0x000000},
                        {"clMaroon", 0x000080},
                        {"clGreen", 0x008000},
                        {"clOlive", 0x008080},
                        {"clNavy", 0x800000},
                        {"clPurple", 0x800080},
                        {"clTeal", 0x808000},
                        {"clGray", 0x808080},
                        {"clSilver", 0xC0C0C0},
                        {"clRed", 0x0000FF},
                        {"clLime", 0x00FF00},
                        {"clYellow", 0x00FFFF},
                        {"clBlue", 0xFF0000},
                        {"clFuchsia", 0xFF00FF},
                        {"clAqua", 0xFFFF00},
                        {"clWhite", 0xFFFFFF},
                        {"clMoneyGreen", 0xC0DCC0},
                        {"clSkyBlue", 0xF0CAA6},
                        {"clCream", 0xF0FBFF},
                        {"clMedGray", 0xA4A0A0},
                        {"clActiveBorder", kSys | 10},
                        {"clActiveCaption", kSys | 2},
                        {"clAppWorkSpace", kSys | 12},
                        {"clBackground", kSys | 1},
                        {"clBtnFace", kSys | 15},
                        {"clBtnHighlight", kSys | 20},
                        {"clBtnShadow", kSys | 16},
                        {"clBtnText", kSys | 18},
                        {"clCaptionText", kSys | 9},
                        {"clDefault", 0x20000000},
                        {"clGradientActiveCaption", kSys | 27},
                        {"clGradientInactiveCaption", kSys | 28},
                        {"clGrayText", kSys | 17},
                        {"clHighlight", kSys | 13},
                        {"clHighlightText", kSys | 14},
                        {"clHotLight", kSys | 26},
                        {"clInactiveBorder", kSys | 11},
                        {"clInactiveCaption", kSys | 3},
                        {"clInactiveCaptionText", kSys | 19},
                        {"clInfoBk", kSys | 24},
                        {"clInfoText", kSys | 23},
                        {"clMenu", kSys | 4},
                        {"clMenuBar", kSys | 30},
                        {"clMenuHighlight", kSys | 29},
                        {"clMenuText", kSys | 7},
                        {"clNone", 0x1FFFFFFF},
                        {"clScrollBar", kSys | 0},
                        {"cl3DDkShadow", kSys | 21},
                        {"cl3DLight", kSys | 22},
                        {"clWindow", kSys | 5},
                        {"clWindowFrame", kSys | 6},
                        {"clWindowText", kSys | 8}},
                       true};
// Used only by TControl's Cursor property, which defaults to crDefault, the entry whose value is
// 0.
const TIdentType kCursor{"TCursor",
                        {},
                        {{"crDefault", 0},
                         {"crNone", -1},
                         {"crArrow", -2},
                         {"crCross", -3},
                         {"crIBeam", -4},
                         {"crSize", -22},
                         {"crSizeNESW", -6},
                         {"crSizeNS", -7},
                         {"crSizeNWSE", -8},
                         {"crSizeWE", -9},
                         {"crUpArrow", -10},
                         {"crHourGlass", -11},
                         {"crDrag", -12},
                         {"crNoDrop", -13},
                         {"crHSplit", -14},
                         {"crVSplit", -15},
                         {"crMultiDrag", -16},
                         {"crSQLWait", -17},
                         {"crNo", -18},
                         {"crAppStart", -19},
                         {"crHelp", -20},
                         {"crHandPoint", -21},
                         {"crSizeAll", -22}},
                        false};
// Used only for Font.Charset, whose default DEFAULT_CHARSET is the entry with value 1.
const TIdentType kCharset{"TFontCharset",
                         {},
                         {{"ANSI_CHARSET", 0},
                          {"DEFAULT_CHARSET", 1},
                          {"SYMBOL_CHARSET", 2},
                          {"MAC_CHARSET", 77},
                          {"SHIFTJIS_CHARSET", 128},
                          {"HANGEUL_CHARSET", 129},
                          {"JOHAB_CHARSET", 130},
                          {"GB2312_CHARSET", 134},
                          {"CHINESEBIG5_CHARSET", 136},
                          {"GREEK_CHARSET", 161},
                          {"TURKISH_CHARSET", 162},
                          {"VIETNAMESE_CHARSET", 163},
                          {"HEBREW_CHARSET", 177},
                          {"ARABIC_CHARSET", 178},
                          {"BALTIC_CHARSET", 186},
                          {"RUSSIAN_CHARSET", 204},
                          {"THAI_CHARSET", 222},
                          {"EASTEUROPE_CHARSET", 238},
                          {"OEM_CHARSET", 255}},
                         false};
// Used for the ModalResult of TButton (and so of TBitBtn through inheritance) and of TRzBmpButton;
// the default mrNone is the entry with value 0.
const TIdentType kModalResult{"TModalResult",
                             {},
                             {{"mrNone", 0},
                              {"mrOk", 1},
                              {"mrCancel", 2},
                              {"mrAbort", 3},
                              {"mrRetry", 4},
                              {"mrIgnore", 5},
                              {"mrYes", 6},
                              {"mrNo", 7},
                              {"mrAll", 8},
                              {"mrNoToAll", 9},
                              {"mrYesToAll", 10}},
                             false};

TPropDef B(const char* n, bool d) { return {n, PropKind::Boolean, nullptr, d ? "True" : "False"}; }
TPropDef I(const char* n, int32_t d = 0) { return {n, PropKind::Integer, nullptr, std::to_string(d)}; }
// E, S and N keep the address of their type; the types are namespace-scope constants, so the
// pointer stays valid for the whole run.
TPropDef E(const char* n, const TIdentType& t, const char* d) { return {n, PropKind::Enum, &t, d}; }
TPropDef S(const char* n, const TIdentType& t, const char* d) { return {n, PropKind::Set, &t, d}; }
// T defaults to empty text; C stores its default as written, so PasswordChar's "#0" and Drive's
// "c" are kept verbatim.
TPropDef T(const char* n, const char* d = "") { return {n, PropKind::String, nullptr, d}; }
TPropDef C(const char* n, const char* d) { return {n, PropKind::Char, nullptr, d}; }
TPropDef N(const char* n, const TIdentType& t, const char* d) { return {n, PropKind::IntIdent, &t, d}; }
// Object properties show their class in parentheses: O("Font", "TFont") gives "(TFont)", and L
// always gives "(TStrings)".
TPropDef O(const char* n, const char* cls) { return {n, PropKind::Object, nullptr, std::string("(") + cls + ")"}; }
TPropDef L(const char* n) { return {n, PropKind::Strings, nullptr, "(TStrings)"}; }

// The font is the object entry plus flat entries with dotted names; FindProp compares whole names,
// so "Font.Size" is found as one entry of the list, not by looking inside Font.
void AddFont(std::vector<TPropDef>& v) {
  v.push_back(O("Font", "TFont"));
  v.push_back(N("Font.Charset", kCharset, "DEFAULT_CHARSET"));
  v.push_back(N("Font.Color", kColor, "clWindowText"));
  v.push_back(I("Font.Height", -11));
  v.push_back(T("Font.Name", "MS Sans Serif"));
  v.push_back(E("Font.Pitch", kFontPitch, "fpDefault"));
  v.push_back(I("Font.Size", 8));
  v.push_back(S("Font.Style", kFontStyles, "[]"));
  v.push_back(B("ParentFont", true));
}

// Color is an IntIdent over kColor with the caller's default; ParentColor's default is passed
// separately because it differs, e.g. true for TLabel but false for TPanel, both on clBtnFace.
void AddColor(std::vector<TPropDef>& v, const char* dflt, bool parentColor) {
  v.push_back(N("Color", kColor, dflt));
  v.push_back(B("ParentColor", parentColor));
}

// Holds every class definition for the whole run: defs owns them, byUpper finds them by
// upper-cased name, and designClasses lists the design classes in their registration order.
struct Table {
  std::vector<std::unique_ptr<TClassDef>> defs;
  std::map<std::string, const TClassDef*> byUpper;
  std::vector<std::string> designClasses;

  // The parent is a raw pointer to a definition added earlier, so parents must be added before
  // their children; each definition lives on the heap, so growing defs never moves it. A second
  // Add of a name equal after UpperCase would take over the byUpper entry.
  TClassDef* Add(const char* name, const TClassDef* parent, std::vector<TPropDef> props, bool = true) {
    auto d = std::make_unique<TClassDef>();
    d->name = name;
    d->parent = parent;
    d->props = std::move(props);
    TClassDef* p = d.get();
    byUpper[UpperCase(name)] = p;
    defs.push_back(std::move(d));
    return p;
  }

  Table() {
    // TComponent is the root: its null parent ends the walks of FindProp and InheritsFrom, and
    // every other class reaches Name and Tag through it.
    auto* comp = Add("TComponent", nullptr, {T("Name"), I("Tag")}, false);
    // Properties listed once here reach every visual class through TWinControl or TGraphicControl;
    // the Constraints sizes are flat dotted entries beside the Constraints object entry.
    auto* ctl = Add("TControl", comp,
                    {I("Left"), I("Top"), I("Width"), I("Height"), E("Align", kAlign, "alNone"),
                     S("Anchors", kAnchors, "[akLeft,akTop]"), N("Cursor", kCursor, "crDefault"), B("Enabled", true),
                     B("Visible", true), T("Hint"), B("ShowHint", false), B("ParentShowHint", true), I("HelpContext"),
                     I("Constraints.MaxHeight"), I("Constraints.MaxWidth"), I("Constraints.MinHeight"),
                     I("Constraints.MinWidth"), O("Constraints", "TSizeConstraints"), T("PopupMenu")},
                    false);
    // TabOrder's default -1 is stored as "-1"; TGraphicControl on the next line adds nothing of
    // its own and only separates the windowless controls from the windowed ones.
    auto* win = Add("TWinControl", ctl, {I("TabOrder", -1), B("TabStop", false), B("DoubleBuffered", false)}, false);
    auto* graphic = Add("TGraphicControl", ctl, {}, false);

    // TLabel
    {
      std::vector<TPropDef> p{E("Alignment", kAlignment, "taLeftJustify"), B("AutoSize", true), T("Caption"),
                             T("FocusControl"), E("Layout", kLayout, "tlTop"), B("ShowAccelChar", true),
                             B("Transparent", false), B("WordWrap", false)};
      // AddColor and then AddFont append after the class's own properties, so TLabel's list ends
      // with Color, ParentColor, the font entries and ParentFont.
      AddColor(p, "clBtnFace", true);
      AddFont(p);
      Add("TLabel", graphic, p);
    }
    // Edits
    std::vector<TPropDef> editProps{T("Text"), I("MaxLength"), B("ReadOnly", false), C("PasswordChar", "#0"),
                                   E("CharCase", kEditCharCase, "ecNormal"), B("AutoSelect", true), B("AutoSize", true),
                                   E("BorderStyle", kBorderStyle, "bsSingle"), B("HideSelection", true)};
    AddColor(editProps, "clWindow", false);
    AddFont(editProps);
    // edit is kept so TMaskEdit can be added under it later; Add takes the vector by value, so
    // editProps is copied into the definition.
    auto* edit = Add("TEdit", win, editProps);
    {
      std::vector<TPropDef> memo{L("Lines"), E("Alignment", kAlignment, "taLeftJustify"), I("MaxLength"),
                                B("ReadOnly", false), E("ScrollBars", kScrollStyle, "ssNone"), B("WordWrap", true),
                                B("WantReturns", true), B("WantTabs", false), E("BorderStyle", kBorderStyle, "bsSingle"),
                                B("HideSelection", true)};
      AddColor(memo, "clWindow", false);
      AddFont(memo);
      auto* m = Add("TMemo", win, memo);
      // TRichEdit adds only two properties; Lines, WordWrap and the rest come from TMemo through
      // FindProp's walk up the parents.
      Add("TRichEdit", m, {B("PlainText", false), B("HideScrollBars", true)});
    }
    // Buttons
    {
      std::vector<TPropDef> b{T("Caption"), B("Default", false), B("Cancel", false),
                             N("ModalResult", kModalResult, "mrNone"), B("WordWrap", false)};
      AddFont(b);
      auto* button = Add("TButton", win, b);
      // TBitBtn inherits Caption, Default, Cancel and ModalResult from TButton and adds its glyph
      // and layout properties.
      Add("TBitBtn", button,
          {E("Kind", kBitBtnKind, "bkCustom"), E("Layout", kButtonLayout, "blGlyphLeft"), I("Margin", -1),
           I("Spacing", 4), O("Glyph", "TBitmap"), I("NumGlyphs", 1)});
    }
    {
      std::vector<TPropDef> cb{T("Caption"), B("Checked", false), E("State", kCheckState, "cbUnchecked"),
                              B("AllowGrayed", false), E("Alignment", kLeftRight, "taRightJustify"),
                              B("Transparent", false), B("WordWrap", false)};
      AddColor(cb, "clBtnFace", true);
      AddFont(cb);
      // TRzCheckBox and TRzRadioButton sit directly under TWinControl, not under TButton, so
      // InheritsFrom("TButton") is false for them.
      Add("TRzCheckBox", win, cb);
      std::vector<TPropDef> rb{T("Caption"), B("Checked", false), E("Alignment", kLeftRight, "taRightJustify"),
                              B("Transparent", false), B("WordWrap", false)};
      AddColor(rb, "clBtnFace", true);
      AddFont(rb);
      Add("TRzRadioButton", win, rb);
    }
    // Lists
    std::vector<TPropDef> lb{L("Items"), I("ItemIndex", -1), B("MultiSelect", false), B("ExtendedSelect", true),
                            B("Sorted", false), E("Style", kListStyle, "lbStandard"), I("ItemHeight", 13),
                            I("Columns"), B("IntegralHeight", false), E("BorderStyle", kBorderStyle, "bsSingle")};
    AddColor(lb, "clWindow", false);
    AddFont(lb);
    // listBox becomes the parent of TCheckListBox, TFileListBox and TDirectoryListBox, which
    // inherit Items, ItemIndex, the colour and the font from it.
    auto* listBox = Add("TListBox", win, lb);
    {
      std::vector<TPropDef> cbx{L("Items"), I("ItemIndex", -1), T("Text"), E("Style", kComboStyle, "csDropDown"),
                               B("Sorted", false), I("DropDownCount", 8), I("MaxLength"),
                               E("CharCase", kEditCharCase, "ecNormal"), I("ItemHeight", 13)};
      AddColor(cbx, "clWindow", false);
      AddFont(cbx);
      Add("TComboBox", win, cbx);
    }
    {
      std::vector<TPropDef> gb{T("Caption")};
      AddColor(gb, "clBtnFace", true);
      AddFont(gb);
      Add("TGroupBox", win, gb);
      std::vector<TPropDef> pn{T("Caption"), E("Alignment", kAlignment, "taCenter"),
                              E("BevelInner", kPanelBevel, "bvNone"), E("BevelOuter", kPanelBevel, "bvRaised"),
                              I("BevelWidth", 1), I("BorderWidth"), E("BorderStyle", kBorderStyle, "bsNone"),
                              B("FullRepaint", true)};
      AddColor(pn, "clBtnFace", false);
      AddFont(pn);
      Add("TPanel", win, pn);
    }
    {
      std::vector<TPropDef> sb{T("Caption"), B("Down", false), B("Flat", false), I("GroupIndex"),
                              B("AllowAllUp", false), E("Layout", kButtonLayout, "blGlyphLeft"), I("Margin", -1),
                              I("Spacing", 4), B("Transparent", true), O("Glyph", "TBitmap"), I("NumGlyphs", 1)};
      AddFont(sb);
      // TSpeedButton is windowless: it hangs under TGraphicControl, so it has no TabOrder, TabStop
      // or DoubleBuffered entry.
      Add("TSpeedButton", graphic, sb);
    }
    Add("TMaskEdit", edit, {T("EditMask")});
    Add("TImage", graphic,
        {B("AutoSize", false), B("Center", false), B("Stretch", false), B("Proportional", false),
         B("Transparent", false), B("IncrementalDisplay", false), O("Picture", "TPicture")});
    Add("TShape", graphic,
        {E("Shape", kShapeType, "stRectangle"), O("Pen", "TPen"), N("Pen.Color", kColor, "clBlack"),
         E("Pen.Style", kPenStyle, "psSolid"), I("Pen.Width", 1), O("Brush", "TBrush"),
         N("Brush.Color", kColor, "clWhite"), E("Brush.Style", kBrushStyle, "bsSolid")});
    // TBevel has neither colour nor font entries, and none of its ancestors adds them, so
    // FindProp("Color") on it returns nullptr.
    Add("TBevel", graphic, {E("Shape", kBevelShape, "bsBox"), E("Style", kBevelStyle, "bsLowered")});
    {
      std::vector<TPropDef> st{T("Caption"), E("Alignment", kAlignment, "taLeftJustify"), B("AutoSize", true),
                              E("BorderStyle", kStaticBorder, "sbsNone"), T("FocusControl"),
                              B("ShowAccelChar", true), B("Transparent", true)};
      AddColor(st, "clBtnFace", true);
      AddFont(st);
      Add("TStaticText", win, st);
    }
    {
      std::vector<TPropDef> g{I("Progress"), I("MinValue"), I("MaxValue", 100), E("Kind", kGaugeKind, "gkHorizontalBar"),
                             B("ShowText", true), E("BorderStyle", kBorderStyle, "bsSingle"),
                             N("BackColor", kColor, "clWhite"), N("ForeColor", kColor, "clBlack")};
      AddColor(g, "clBtnFace", true);
      AddFont(g);
      // TGauge carries BackColor and ForeColor in addition to the Color and ParentColor added by
      // AddColor.
      Add("TGauge", graphic, g);
    }
    {
      std::vector<TPropDef> pc{T("ActivePage"), B("MultiLine", false), E("TabPosition", kTabPosition, "tpTop"),
                              E("Style", kTabStyle, "tsTabs"), I("TabHeight"), I("TabWidth"), B("HotTrack", false)};
      AddFont(pc);
      Add("TPageControl", win, pc);
      std::vector<TPropDef> ts{T("Caption"), I("PageIndex"), B("TabVisible", true), I("ImageIndex")};
      AddFont(ts);
      // TTabSheet is a direct child of TWinControl, not of TPageControl, so it inherits neither
      // MultiLine nor TabPosition.
      Add("TTabSheet", win, ts);
    }
    Add("TTrackBar", win,
        {I("Min"), I("Max", 10), I("Position"), I("Frequency", 1), I("LineSize", 1), I("PageSize", 2),
         E("Orientation", kTrackOrientation, "trHorizontal"), E("TickMarks", kTickMark, "tmBottomRight"),
         E("TickStyle", kTickStyle, "tsAuto"), I("SelStart"), I("SelEnd"), I("ThumbLength", 20),
         B("SliderVisible", true)});
    Add("TProgressBar", win,
        {I("Min"), I("Max", 100), I("Position"), I("Step", 10), B("Smooth", false),
         E("Orientation", kProgressOrientation, "pbHorizontal")});
    Add("TUpDown", win,
        {I("Min"), I("Max", 100), I("Position"), I("Increment", 1), T("Associate"),
         E("AlignButton", kUDAlign, "udRight"), B("ArrowKeys", true), E("Orientation", kUDOrientation, "udVertical"),
         B("Thousands", true), B("Wrap", false)});
    {
      std::vector<TPropDef> an{B("Active", false), E("CommonAVI", kCommonAVI, "aviNone"), T("FileName"),
                              B("Center", true), B("Transparent", true), I("Repetitions"), I("StartFrame", 1),
                              I("StopFrame"), B("AutoSize", true)};
      AddColor(an, "clBtnFace", true);
      // TAnimate gets a colour but no AddFont, so it has no Font entries at all.
      Add("TAnimate", win, an);
    }
    Add("TCheckListBox", listBox, {B("AllowGrayed", false), B("Flat", true)});
    {
      std::vector<TPropDef> tv{O("Items", "TTreeNodes"), B("ReadOnly", false), B("HideSelection", true),
                              B("ShowButtons", true), B("ShowLines", true), B("ShowRoot", true), I("Indent", 19),
                              B("AutoExpand", false), B("RowSelect", false), E("SortType", kSortType, "stNone"),
                              E("BorderStyle", kBorderStyle, "bsSingle"), T("Images"), T("StateImages")};
      AddColor(tv, "clWindow", false);
      AddFont(tv);
      Add("TTreeView", win, tv);
    }
    // THTMLViewer takes its colours and font through its own Def* properties and has no Color,
    // ParentColor or Font entries.
    Add("THTMLViewer", win,
        {T("DefFontName", "Times New Roman"), I("DefFontSize", 12), N("DefFontColor", kColor, "clBtnText"),
         N("DefBackground", kColor, "clBtnFace"), N("DefHotSpotColor", kColor, "clBlue"),
         E("BorderStyle", kHtmlBorder, "htFocused"), E("ScrollBars", kScrollStyle, "ssBoth"),
         B("ViewImages", true), I("MarginWidth", 10), I("MarginHeight", 5)});
    // TFileListBox inherits the list-box properties; FileType is a set over kFileType with
    // "[ftNormal]" as its default.
    Add("TFileListBox", listBox,
        {T("Directory"), T("FileName"), T("Mask", "*.*"), S("FileType", kFileType, "[ftNormal]"),
         B("ShowGlyphs", false), T("FileEdit")});
    Add("TDirectoryListBox", listBox, {T("Directory"), T("DirLabel"), T("FileList")});
    {
      std::vector<TPropDef> dc{C("Drive", "c"), T("DirList"), E("TextCase", kTextCase, "tcLowerCase")};
      AddColor(dc, "clWindow", false);
      AddFont(dc);
      Add("TDriveComboBox", win, dc);
      std::vector<TPropDef> fc{T("Filter", "All files (*.*)|*.*"), T("FileList"), T("Text")};
      AddColor(fc, "clWindow", false);
      AddFont(fc);
      Add("TFilterComboBox", win, fc);
    }
    {
      std::vector<TPropDef> sh{B("HideSelection", true), B("ReadOnly", false), T("Path")};
      AddColor(sh, "clWindow", false);
      AddFont(sh);
      Add("TPTShellTree", win, sh);
      // The same sh vector goes to three classes; each Add receives its own copy, so the three
      // definitions share no storage.
      Add("TPTShellList", win, sh);
      Add("TPTShellCombo", win, sh);
    }
    {
      std::vector<TPropDef> ff{T("Caption")};
      AddColor(ff, "clBtnFace", true);
      AddFont(ff);
      Add("TFlashFrame", win, ff);
    }
    // TRzFormShape is windowless and has neither colour nor font entries.
    Add("TRzFormShape", graphic, {O("Picture", "TPicture"), B("Stretch", false), B("Transparent", true)});
    {
      std::vector<TPropDef> bb{T("Caption"), N("ModalResult", kModalResult, "mrNone"), O("Bitmaps", "TRzButtonBitmaps"),
                              B("Default", false), B("Cancel", false)};
      AddColor(bb, "clBtnFace", true);
      AddFont(bb);
      Add("TRzBmpButton", win, bb);
    }
    // TVistaGlass hangs directly under TComponent, so it has Name and Tag but no position, size or
    // other TControl entries, and InheritsFrom("TControl") is false for it.
    Add("TVistaGlass", comp,
        {I("GlassBottom"), I("GlassTop"), I("GlassLeft"), I("GlassRight"), B("GlassEnabled", false),
         B("SheetofGlass", false)});

    // The form class.
    {
      std::vector<TPropDef> f{T("Caption"), I("ClientWidth"), I("ClientHeight"),
                             E("BorderStyle", kFormBorderStyle, "bsSizeable"),
                             S("BorderIcons", kBorderIcons, "[biSystemMenu,biMinimize,biMaximize]"),
                             E("Position", kPosition, "poDesigned"), E("FormStyle", kFormStyle, "fsNormal"),
                             E("WindowState", kWindowState, "wsNormal"), B("AutoScroll", true), B("KeyPreview", false),
                             B("Scaled", true), I("PixelsPerInch", 96), I("TextHeight", 13), B("OldCreateOrder", false),
                             B("AlphaBlend", false), I("AlphaBlendValue", 255), O("Icon", "TIcon"),
                             O("GlassFrame", "TGlassFrame"), B("GlassFrame.Enabled", false), I("GlassFrame.Left"),
                             I("GlassFrame.Top"), I("GlassFrame.Right"), I("GlassFrame.Bottom"),
                             B("GlassFrame.SheetOfGlass", false)};
      AddColor(f, "clBtnFace", false);
      AddFont(f);
      // TForm and TPoolTemplate are left out of designClasses; they are reached only through
      // FindClassDef.
      auto* form = Add("TForm", win, f, false);
      // TPoolTemplate has no properties of its own: each lookup on it falls through to TForm and
      // its ancestors.
      Add("TPoolTemplate", form, {}, false);
    }
    // Registration order of the design classes.
    designClasses = {"TLabel", "TEdit", "TMemo", "TButton", "TRzCheckBox", "TRzRadioButton", "TListBox",
                     "TComboBox", "TGroupBox", "TPanel", "TBitBtn", "TSpeedButton", "TMaskEdit", "TImage",
                     "TShape", "TBevel", "TStaticText", "TGauge", "TPageControl", "TTabSheet", "TRichEdit",
                     "TTrackBar", "TProgressBar", "TUpDown", "TAnimate", "TCheckListBox", "TTreeView",
                     "THTMLViewer", "TFileListBox", "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox",
                     "TPTShellTree", "TPTShellList", "TPTShellCombo", "TFlashFrame", "TRzFormShape",
                     "TRzBmpButton", "TVistaGlass"};
  }
};

// The table is a function-local static, built on the first call of any accessor (that
// initialisation is thread-safe since C++11) and kept until exit, so the pointers FindClassDef
// returns stay valid.
const Table& Classes() {
  static const Table t;
  return t;
}

}  // namespace

// ---- Class table access

const TPropDef* TClassDef::FindProp(std::string_view n) const {
  // Searches the class first, then each ancestor up to TComponent; the first name SameText matches
  // wins, so a class's own entry would hide an ancestor's entry of the same name. Example: "Lines"
  // on TRichEdit is found in TMemo's list.
  for (const TClassDef* c = this; c; c = c->parent)
    for (const auto& p : c->props)
      if (SameText(p.name, n)) return &p;
  return nullptr;
}

// The class itself counts: TCheckListBox answers true for TCheckListBox, TListBox, TWinControl,
// TControl and TComponent, and false for TEdit.
bool TClassDef::InheritsFrom(std::string_view className) const {
  for (const TClassDef* c = this; c; c = c->parent)
    if (SameText(c->name, className)) return true;
  return false;
}

// The query is upper-cased the same way as the keys were; an unknown name gives nullptr.
const TClassDef* FindClassDef(std::string_view name) {
  const auto& t = Classes();
  auto it = t.byUpper.find(UpperCase(name));
  return it == t.byUpper.end() ? nullptr : it->second;
}

// Returns the table's own vector, valid for the whole run, in the order set in the constructor.
const std::vector<std::string>& DesignClassNames() { return Classes().designClasses; }

}  // namespace tarn
