/*
 * Builds a fixed table of component classes and their typed properties, plus a form model whose
 * components store property values as canonical text. Classes() builds the table once, and
 * FindClassDef and ClassDef::FindProp then resolve a class and walk its parent chain to a PropDef.
 * Text typed by a user passes through NormalizePropText, and values read from a parsed design pass
 * through DesignValueText, before ModelComponent::SetProp stores them. BuildModelForm walks a
 * DesignComponent tree depth-first and creates components in that order while the form is marked
 * as loading, which changes where glass properties are written.
 */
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

const IdentType kAlign{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, {}};
// Enum and set types list their identifiers in a fixed order. SetText emits set members in this
// order, and NormalizePropText returns the spelling stored here whatever case the input used, so
// "ALLEFT" comes back as "alLeft".
const IdentType kAnchors{"TAnchors", {"akLeft", "akTop", "akRight", "akBottom"}, {}};
const IdentType kAlignment{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}, {}};
const IdentType kLeftRight{"TLeftRight", {"taLeftJustify", "taRightJustify"}, {}};
const IdentType kLayout{"TTextLayout", {"tlTop", "tlCenter", "tlBottom"}, {}};
const IdentType kBorderStyle{"TBorderStyle", {"bsNone", "bsSingle"}, {}};
const IdentType kFormBorderStyle{"TFormBorderStyle",
                                 {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}, {}};
const IdentType kBorderIcons{"TBorderIcons", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}, {}};
const IdentType kPosition{"TPosition",
                          {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                           "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
                          {}};
const IdentType kFormStyle{"TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}, {}};
const IdentType kWindowState{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}, {}};
const IdentType kScrollStyle{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, {}};
const IdentType kComboStyle{"TComboBoxStyle",
                            {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"},
                            {}};
const IdentType kListStyle{"TListBoxStyle",
                           {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"},
                           {}};
const IdentType kCheckState{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}, {}};
const IdentType kFontStyles{"TFontStyles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, {}};
const IdentType kFontPitch{"TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}, {}};
const IdentType kEditCharCase{"TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, {}};
const IdentType kPanelBevel{"TPanelBevel", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}, {}};
const IdentType kBevelShape{"TBevelShape",
                            {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"},
                            {}};
const IdentType kBevelStyle{"TBevelStyle", {"bsLowered", "bsRaised"}, {}};
const IdentType kShapeType{"TShapeType",
                           {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"}, {}};
const IdentType kPenStyle{"TPenStyle",
                          {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}, {}};
const IdentType kBrushStyle{"TBrushStyle",
                            {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
                             "bsDiagCross"},
                            {}};
const IdentType kStaticBorder{"TStaticBorderStyle", {"sbsNone", "sbsSingle", "sbsSunken"}, {}};
const IdentType kGaugeKind{"TGaugeKind", {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"}, {}};
const IdentType kTabPosition{"TTabPosition", {"tpTop", "tpBottom", "tpLeft", "tpRight"}, {}};
const IdentType kTabStyle{"TTabStyle", {"tsTabs", "tsButtons", "tsFlatButtons"}, {}};
const IdentType kTrackOrientation{"TTrackBarOrientation", {"trHorizontal", "trVertical"}, {}};
const IdentType kTickMark{"TTickMark", {"tmBottomRight", "tmTopLeft", "tmBoth"}, {}};
const IdentType kTickStyle{"TTickStyle", {"tsNone", "tsAuto", "tsManual"}, {}};
const IdentType kProgressOrientation{"TProgressBarOrientation", {"pbHorizontal", "pbVertical"}, {}};
const IdentType kUDAlign{"TUDAlignButton", {"udLeft", "udRight"}, {}};
const IdentType kUDOrientation{"TUDOrientation", {"udHorizontal", "udVertical"}, {}};
const IdentType kCommonAVI{"TCommonAVI",
                           {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer", "aviCopyFiles", "aviCopyFile",
                            "aviRecycleFile", "aviEmptyRecycle", "aviDeleteFile"},
                           {}};
const IdentType kSortType{"TSortType", {"stNone", "stData", "stText", "stBoth"}, {}};
const IdentType kButtonLayout{"TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}, {}};
const IdentType kBitBtnKind{"TBitBtnKind",
                            {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry",
                             "bkIgnore", "bkAll"},
                            {}};
const IdentType kFileType{"TFileType",
                          {"ftReadOnly", "ftHidden", "ftSystem", "ftVolumeID", "ftDirectory", "ftArchive", "ftNormal"},
                          {}};
const IdentType kTextCase{"TTextCase", {"tcLowerCase", "tcUpperCase"}, {}};
const IdentType kHtmlBorder{"THTMLBorderStyle", {"htFocused", "htNone", "htSingle"}, {}};

// Entries built as kSys | n keep n in the low bits with the top byte set. As an int32 each of
// these values is negative, and IntIdentText casts back to uint32 before printing.
const int32_t kSys = static_cast<int32_t>(0xFF000000u);
// The trailing true is the flag IntIdentText tests as t.hex. A TColor value without a name is
// therefore printed as "$" plus eight hex digits: 0x123456 prints as "$00123456". A value that
// equals an entry prints as its name, so 255 becomes "clRed".
const IdentType kColor{"TColor",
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
// This type passes false, so a cursor value without a name prints in decimal:
// IntIdentText(kCursor, -5) gives "-5".
const IdentType kCursor{"TCursor",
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
// Charset names map to small numbers. NormalizePropText accepts either form and returns the name
// when one exists, so "128" becomes "SHIFTJIS_CHARSET" and "100" stays "100".
const IdentType kCharset{"TFontCharset",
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
// ModalResult is stored by name, so a design that streams the integer 1 normalizes to "mrOk".
const IdentType kModalResult{"TModalResult",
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

// These builders make each PropDef from a name, a kind, an optional IdentType pointer and a
// default already in canonical text form, so GetProp can return dflt as-is. I(..., -11) stores
// "-11", and B(..., true) stores "True". The IdentType pointers refer to the namespace-scope
// constants above, which live for the whole program.
PropDef B(const char* n, bool d) { return {n, PropKind::Boolean, nullptr, d ? "True" : "False"}; }
PropDef I(const char* n, int32_t d = 0) { return {n, PropKind::Integer, nullptr, std::to_string(d)}; }
PropDef E(const char* n, const IdentType& t, const char* d) { return {n, PropKind::Enum, &t, d}; }
PropDef S(const char* n, const IdentType& t, const char* d) { return {n, PropKind::Set, &t, d}; }
PropDef T(const char* n, const char* d = "") { return {n, PropKind::String, nullptr, d}; }
PropDef C(const char* n, const char* d) { return {n, PropKind::Char, nullptr, d}; }
PropDef N(const char* n, const IdentType& t, const char* d) { return {n, PropKind::IntIdent, &t, d}; }
// An Object property's default is only the class name in parentheses, for example "(TFont)".
// NormalizePropText and DesignValueText refuse the Object kind, so SetProp can never store a value
// for it.
PropDef O(const char* n, const char* cls) { return {n, PropKind::Object, nullptr, std::string("(") + cls + ")"}; }
// A Strings property has no text value of its own. Its lines live in lists_ through GetStrings and
// SetStrings, and NormalizePropText refuses this kind as well.
PropDef L(const char* n) { return {n, PropKind::Strings, nullptr, "(TStrings)"}; }

// Appends the same font property group to whichever control vector it is given. Because each Add
// call copies its vector, every class gets its own PropDef objects, and each one has a distinct
// address for Slot lookups.
void AddFont(std::vector<PropDef>& v) {
  v.push_back(O("Font", "TFont"));
  v.push_back(N("Font.Charset", kCharset, "DEFAULT_CHARSET"));
  v.push_back(N("Font.Color", kColor, "clWindowText"));
  v.push_back(I("Font.Height", -11));
  v.push_back(T("Font.Name", "MS Sans Serif"));
  v.push_back(E("Font.Pitch", kFontPitch, "fpDefault"));
  // GetProp never returns this stored default. It always derives Font.Size from Font.Height, so
  // "8" here and the -11 height above must stay consistent.
  v.push_back(I("Font.Size", 8));
  v.push_back(S("Font.Style", kFontStyles, "[]"));
  v.push_back(B("ParentFont", true));
}

// Adds Color with the given default, and ParentColor with the given flag as its default.
void AddColor(std::vector<PropDef>& v, const char* dflt, bool parentColor) {
  v.push_back(N("Color", kColor, dflt));
  v.push_back(B("ParentColor", parentColor));
}

// Owns every ClassDef. defs holds them by unique_ptr, so the raw pointers in byUpper and in each
// ClassDef::parent stay valid for the table's lifetime. designClasses records a separate order
// that is unrelated to insertion order.
struct Table {
  std::vector<std::unique_ptr<ClassDef>> defs;
  std::map<std::string, const ClassDef*> byUpper;
  std::vector<std::string> designClasses;

  // Registers a class under UpperCase(name) and returns a pointer owned by defs, which later Add
  // calls use as a parent. A second class with the same upper-cased name would replace the map
  // entry but would stay in defs.
  ClassDef* Add(const char* name, const ClassDef* parent, std::vector<PropDef> props, bool = true) {
    auto d = std::make_unique<ClassDef>();
    d->name = name;
    d->parent = parent;
    d->props = std::move(props);
    ClassDef* p = d.get();
    byUpper[UpperCase(name)] = p;
    defs.push_back(std::move(d));
    return p;
  }

  // The four base classes must be added first, because every later Add takes one of these pointers
  // as its parent. FindProp then reaches Name, Tag, position, Align and the rest through the
  // parent chain instead of copying them.
  Table() {
    auto* comp = Add("TComponent", nullptr, {T("Name"), I("Tag")}, false);
    auto* ctl = Add("TControl", comp,
                    {I("Left"), I("Top"), I("Width"), I("Height"), E("Align", kAlign, "alNone"),
                     S("Anchors", kAnchors, "[akLeft,akTop]"), N("Cursor", kCursor, "crDefault"), B("Enabled", true),
                     B("Visible", true), T("Hint"), B("ShowHint", false), B("ParentShowHint", true), I("HelpContext"),
                     I("Constraints.MaxHeight"), I("Constraints.MaxWidth"), I("Constraints.MinHeight"),
                     I("Constraints.MinWidth"), O("Constraints", "TSizeConstraints"), T("PopupMenu")},
                    false);
    auto* win = Add("TWinControl", ctl, {I("TabOrder", -1), B("TabStop", false), B("DoubleBuffered", false)}, false);
    // Graphic controls add no properties of their own. Unlike TWinControl descendants, they
    // therefore lack TabOrder, TabStop and DoubleBuffered.
    auto* graphic = Add("TGraphicControl", ctl, {}, false);

    // TLabel
    {
      std::vector<PropDef> p{E("Alignment", kAlignment, "taLeftJustify"), B("AutoSize", true), T("Caption"),
                             T("FocusControl"), E("Layout", kLayout, "tlTop"), B("ShowAccelChar", true),
                             B("Transparent", false), B("WordWrap", false)};
      AddColor(p, "clBtnFace", true);
      AddFont(p);
      // TLabel derives from TGraphicControl, so FindProp finds Caption, Font and Color here and
      // the position properties two levels up.
      Add("TLabel", graphic, p);
    }
    // Edits
    std::vector<PropDef> editProps{T("Text"), I("MaxLength"), B("ReadOnly", false), C("PasswordChar", "#0"),
                                   E("CharCase", kEditCharCase, "ecNormal"), B("AutoSelect", true), B("AutoSize", true),
                                   E("BorderStyle", kBorderStyle, "bsSingle"), B("HideSelection", true)};
    AddColor(editProps, "clWindow", false);
    AddFont(editProps);
    // The returned pointer becomes the parent of TMaskEdit further down, so TMaskEdit inherits
    // every edit property and adds only EditMask.
    auto* edit = Add("TEdit", win, editProps);
    {
      std::vector<PropDef> memo{L("Lines"), E("Alignment", kAlignment, "taLeftJustify"), I("MaxLength"),
                                B("ReadOnly", false), E("ScrollBars", kScrollStyle, "ssNone"), B("WordWrap", true),
                                B("WantReturns", true), B("WantTabs", false), E("BorderStyle", kBorderStyle, "bsSingle"),
                                B("HideSelection", true)};
      AddColor(memo, "clWindow", false);
      AddFont(memo);
      auto* m = Add("TMemo", win, memo);
      // TRichEdit inherits all of TMemo's properties through its parent pointer and adds only two
      // of its own.
      Add("TRichEdit", m, {B("PlainText", false), B("HideScrollBars", true)});
    }
    // Buttons
    {
      std::vector<PropDef> b{T("Caption"), B("Default", false), B("Cancel", false),
                             N("ModalResult", kModalResult, "mrNone"), B("WordWrap", false)};
      AddFont(b);
      auto* button = Add("TButton", win, b);
      // TBitBtn inherits Caption, Default, Cancel, ModalResult and the font group from TButton.
      Add("TBitBtn", button,
          {E("Kind", kBitBtnKind, "bkCustom"), E("Layout", kButtonLayout, "blGlyphLeft"), I("Margin", -1),
           I("Spacing", 4), O("Glyph", "TBitmap"), I("NumGlyphs", 1)});
    }
    {
      std::vector<PropDef> cb{T("Caption"), B("Checked", false), E("State", kCheckState, "cbUnchecked"),
                              B("AllowGrayed", false), E("Alignment", kLeftRight, "taRightJustify"),
                              B("Transparent", false), B("WordWrap", false)};
      AddColor(cb, "clBtnFace", true);
      AddFont(cb);
      Add("TRzCheckBox", win, cb);
      std::vector<PropDef> rb{T("Caption"), B("Checked", false), E("Alignment", kLeftRight, "taRightJustify"),
                              B("Transparent", false), B("WordWrap", false)};
      AddColor(rb, "clBtnFace", true);
      AddFont(rb);
      Add("TRzRadioButton", win, rb);
    }
    // Lists
    std::vector<PropDef> lb{L("Items"), I("ItemIndex", -1), B("MultiSelect", false), B("ExtendedSelect", true),
                            B("Sorted", false), E("Style", kListStyle, "lbStandard"), I("ItemHeight", 13),
                            I("Columns"), B("IntegralHeight", false), E("BorderStyle", kBorderStyle, "bsSingle")};
    AddColor(lb, "clWindow", false);
    AddFont(lb);
    auto* listBox = Add("TListBox", win, lb);
    {
      std::vector<PropDef> cbx{L("Items"), I("ItemIndex", -1), T("Text"), E("Style", kComboStyle, "csDropDown"),
                               B("Sorted", false), I("DropDownCount", 8), I("MaxLength"),
                               E("CharCase", kEditCharCase, "ecNormal"), I("ItemHeight", 13)};
      AddColor(cbx, "clWindow", false);
      AddFont(cbx);
      Add("TComboBox", win, cbx);
    }
    {
      std::vector<PropDef> gb{T("Caption")};
      AddColor(gb, "clBtnFace", true);
      AddFont(gb);
      Add("TGroupBox", win, gb);
      std::vector<PropDef> pn{T("Caption"), E("Alignment", kAlignment, "taCenter"),
                              E("BevelInner", kPanelBevel, "bvNone"), E("BevelOuter", kPanelBevel, "bvRaised"),
                              I("BevelWidth", 1), I("BorderWidth"), E("BorderStyle", kBorderStyle, "bsNone"),
                              B("FullRepaint", true)};
      AddColor(pn, "clBtnFace", false);
      AddFont(pn);
      Add("TPanel", win, pn);
    }
    {
      std::vector<PropDef> sb{T("Caption"), B("Down", false), B("Flat", false), I("GroupIndex"),
                              B("AllowAllUp", false), E("Layout", kButtonLayout, "blGlyphLeft"), I("Margin", -1),
                              I("Spacing", 4), B("Transparent", true), O("Glyph", "TBitmap"), I("NumGlyphs", 1)};
      AddFont(sb);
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
    Add("TBevel", graphic, {E("Shape", kBevelShape, "bsBox"), E("Style", kBevelStyle, "bsLowered")});
    {
      std::vector<PropDef> st{T("Caption"), E("Alignment", kAlignment, "taLeftJustify"), B("AutoSize", true),
                              E("BorderStyle", kStaticBorder, "sbsNone"), T("FocusControl"),
                              B("ShowAccelChar", true), B("Transparent", true)};
      AddColor(st, "clBtnFace", true);
      AddFont(st);
      Add("TStaticText", win, st);
    }
    {
      std::vector<PropDef> g{I("Progress"), I("MinValue"), I("MaxValue", 100), E("Kind", kGaugeKind, "gkHorizontalBar"),
                             B("ShowText", true), E("BorderStyle", kBorderStyle, "bsSingle"),
                             N("BackColor", kColor, "clWhite"), N("ForeColor", kColor, "clBlack")};
      AddColor(g, "clBtnFace", true);
      AddFont(g);
      Add("TGauge", graphic, g);
    }
    {
      std::vector<PropDef> pc{T("ActivePage"), B("MultiLine", false), E("TabPosition", kTabPosition, "tpTop"),
                              E("Style", kTabStyle, "tsTabs"), I("TabHeight"), I("TabWidth"), B("HotTrack", false)};
      AddFont(pc);
      Add("TPageControl", win, pc);
      std::vector<PropDef> ts{T("Caption"), I("PageIndex"), B("TabVisible", true), I("ImageIndex")};
      AddFont(ts);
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
      std::vector<PropDef> an{B("Active", false), E("CommonAVI", kCommonAVI, "aviNone"), T("FileName"),
                              B("Center", true), B("Transparent", true), I("Repetitions"), I("StartFrame", 1),
                              I("StopFrame"), B("AutoSize", true)};
      AddColor(an, "clBtnFace", true);
      Add("TAnimate", win, an);
    }
    // TCheckListBox, TFileListBox and TDirectoryListBox all hang under TListBox, so Items,
    // ItemIndex and the list style properties resolve through that parent.
    Add("TCheckListBox", listBox, {B("AllowGrayed", false), B("Flat", true)});
    {
      std::vector<PropDef> tv{O("Items", "TTreeNodes"), B("ReadOnly", false), B("HideSelection", true),
                              B("ShowButtons", true), B("ShowLines", true), B("ShowRoot", true), I("Indent", 19),
                              B("AutoExpand", false), B("RowSelect", false), E("SortType", kSortType, "stNone"),
                              E("BorderStyle", kBorderStyle, "bsSingle"), T("Images"), T("StateImages")};
      AddColor(tv, "clWindow", false);
      AddFont(tv);
      Add("TTreeView", win, tv);
    }
    Add("THTMLViewer", win,
        {T("DefFontName", "Times New Roman"), I("DefFontSize", 12), N("DefFontColor", kColor, "clBtnText"),
         N("DefBackground", kColor, "clBtnFace"), N("DefHotSpotColor", kColor, "clBlue"),
         E("BorderStyle", kHtmlBorder, "htFocused"), E("ScrollBars", kScrollStyle, "ssBoth"),
         B("ViewImages", true), I("MarginWidth", 10), I("MarginHeight", 5)});
    Add("TFileListBox", listBox,
        {T("Directory"), T("FileName"), T("Mask", "*.*"), S("FileType", kFileType, "[ftNormal]"),
         B("ShowGlyphs", false), T("FileEdit")});
    Add("TDirectoryListBox", listBox, {T("Directory"), T("DirLabel"), T("FileList")});
    {
      std::vector<PropDef> dc{C("Drive", "c"), T("DirList"), E("TextCase", kTextCase, "tcLowerCase")};
      AddColor(dc, "clWindow", false);
      AddFont(dc);
      Add("TDriveComboBox", win, dc);
      std::vector<PropDef> fc{T("Filter", "All files (*.*)|*.*"), T("FileList"), T("Text")};
      AddColor(fc, "clWindow", false);
      AddFont(fc);
      Add("TFilterComboBox", win, fc);
    }
    {
      std::vector<PropDef> sh{B("HideSelection", true), B("ReadOnly", false), T("Path")};
      AddColor(sh, "clWindow", false);
      AddFont(sh);
      // All three shell classes receive copies of the same vector, because Add takes its vector by
      // value. Their PropDefs are equal in content but are separate objects.
      Add("TPTShellTree", win, sh);
      Add("TPTShellList", win, sh);
      Add("TPTShellCombo", win, sh);
    }
    {
      std::vector<PropDef> ff{T("Caption")};
      AddColor(ff, "clBtnFace", true);
      AddFont(ff);
      Add("TFlashFrame", win, ff);
    }
    Add("TRzFormShape", graphic, {O("Picture", "TPicture"), B("Stretch", false), B("Transparent", true)});
    {
      std::vector<PropDef> bb{T("Caption"), N("ModalResult", kModalResult, "mrNone"), O("Bitmaps", "TRzButtonBitmaps"),
                              B("Default", false), B("Cancel", false)};
      AddColor(bb, "clBtnFace", true);
      AddFont(bb);
      Add("TRzBmpButton", win, bb);
    }
    // TVistaGlass sits directly under TComponent, so it has no position or control properties. Its
    // Glass* properties are redirected to the form's GlassFrame.* properties by
    // ModelComponent::GlassProp.
    Add("TVistaGlass", comp,
        {I("GlassBottom"), I("GlassTop"), I("GlassLeft"), I("GlassRight"), B("GlassEnabled", false),
         B("SheetofGlass", false)});

    // The form class.
    {
      std::vector<PropDef> f{T("Caption"), I("ClientWidth"), I("ClientHeight"),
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
      // The form class carries its own GlassFrame.* and DoubleBuffered properties. TPoolTemplate
      // adds nothing, so FindProp resolves everything for it through TForm and the chain above.
      auto* form = Add("TForm", win, f, false);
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

// Builds the table on first use as a function-local static and returns the same instance
// afterwards. Every ClassDef and PropDef pointer handed out by this file points into it.
const Table& Classes() {
  static const Table t;
  return t;
}

// Accepts ASCII letters and underscore in any position and digits only after the first character.
// "Edit1" passes, while "1Edit", "My-Edit" and "" fail.
bool IsIdent(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Integer text as the property editor takes it: optional sign, decimal digits or $hex.
std::optional<int64_t> ParseIntText(std::string_view s) {
  // Returns values in a 64-bit type so that callers can range-check them. A sign counts only in
  // front of the digits or the hex prefix, so "-$10" gives -16 and "$-10" is rejected.
  if (s.empty()) return std::nullopt;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  // A lone "+" or "-" has no digits and is rejected.
  if (i >= s.size()) return std::nullopt;
  uint64_t v = 0;
  // Both "$" and "0x"/"0X" start a hex number. A lone "0" does not, because the prefix check needs
  // a following character, so "0" is parsed as decimal zero.
  if (s[i] == '$' || (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'))) {
    i += s[i] == '$' ? 1 : 2;
    if (i >= s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      char c = s[i];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      // The limit is tested before each multiply, so v can never overflow uint64. Any ninth
      // significant hex digit fails this test or the check after the loop.
      if (d < 0 || v > 0xFFFFFFFFull) return std::nullopt;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    if (v > 0xFFFFFFFFull) return std::nullopt;
    // $FFFFFFFF is -1 for a 32-bit property, as the platform's conversion has it
    int64_t r = static_cast<int32_t>(static_cast<uint32_t>(v));
    // The sign is applied after the 32-bit reinterpretation, so "-$FFFFFFFF" gives -(-1) = 1.
    return neg ? -r : r;
  }
  // The decimal path is capped at 0x80000000 = 2147483648 so that "-2147483648" still parses.
  // "2147483648" without a sign also parses here, and the INT32_MAX check in NormalizePropText
  // rejects it.
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    // Checking after every digit keeps v at or below 2^31, so the next v * 10 cannot overflow.
    if (v > 0x80000000ull) return std::nullopt;
  }
  int64_t r = static_cast<int64_t>(v);
  return neg ? -r : r;
}

// Turns a number into its canonical text for an IntIdent type. A value equal to a map entry yields
// that entry's name. Other values print in hex with eight digits when the type sets hex, or in
// decimal otherwise. Values outside int32 are refused.
std::optional<std::string> IntIdentText(const IdentType& t, int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  for (const auto& [n, val] : t.map)
    if (val == v) return std::string(n);
  if (t.hex) {
    char buf[16];
    // The value is narrowed to int32 and then viewed as uint32, so a negative value prints its
    // two's-complement bits. -1 would print as "$FFFFFFFF".
    std::snprintf(buf, sizeof buf, "$%.8X", static_cast<uint32_t>(static_cast<int32_t>(v)));
    return std::string(buf);
  }
  return std::to_string(v);
}

// Matches each element against the type's identifiers with SameText and rebuilds the set in
// declaration order, using the stored spelling. Duplicates collapse, so {"akTop","akLeft","akTop"}
// for TAnchors gives "[akLeft,akTop]". An empty list gives "[]", and any unmatched element makes
// the whole result nullopt.
std::optional<std::string> SetText(const IdentType& t, const std::vector<std::string>& elems) {
  std::vector<bool> on(t.idents.size(), false);
  for (const auto& e : elems) {
    size_t k = 0;
    while (k < t.idents.size() && !SameText(t.idents[k], e)) ++k;
    if (k == t.idents.size()) return std::nullopt;
    on[k] = true;
  }
  std::string out = "[";
  for (size_t k = 0; k < on.size(); ++k) {
    if (!on[k]) continue;
    if (out.size() > 1) out += ',';
    out += t.idents[k];
  }
  return out + "]";
}

// Characters 33 to 127 are written as themselves, and all others as "#" plus their decimal code.
// 'c' gives "c", a space gives "#32", and 0 gives "#0".
std::string CharText(unsigned char c) {
  if (c >= 33 && c <= 127) return std::string(1, static_cast<char>(c));
  return "#" + std::to_string(c);
}

}  // namespace

// ---- Class table access

const PropDef* ClassDef::FindProp(std::string_view n) const {
  // Searches the class's own props before its parent's, so a property a subclass redefines shadows
  // the inherited one. The pointer returned is the address inside the owning ClassDef, which Slot
  // and lists_ use as an identity key.
  for (const ClassDef* c = this; c; c = c->parent)
    for (const auto& p : c->props)
      if (SameText(p.name, n)) return &p;
  return nullptr;
}

// Compares this class and then each ancestor by name with SameText. A class therefore counts as
// inheriting from itself, and every class reaches "TComponent".
bool ClassDef::InheritsFrom(std::string_view className) const {
  for (const ClassDef* c = this; c; c = c->parent)
    if (SameText(c->name, className)) return true;
  return false;
}

// The key is upper-cased just as Table::Add upper-cased it, so lookups match regardless of the
// case of the query. An unknown name returns nullptr, and ModelComponent handles that as a class
// without a definition.
const ClassDef* FindClassDef(std::string_view name) {
  const auto& t = Classes();
  auto it = t.byUpper.find(UpperCase(name));
  return it == t.byUpper.end() ? nullptr : it->second;
}

// Returns the fixed list set at the end of the Table constructor, in that order.
const std::vector<std::string>& DesignClassNames() { return Classes().designClasses; }

// Turns user-entered text into the single canonical spelling that is stored and compared. It
// returns nullopt when the text is not valid for the property's kind, and SetProp then rejects the
// change.
std::optional<std::string> NormalizePropText(const PropDef& def, std::string_view text) {
  switch (def.kind) {
    case PropKind::Boolean:
      if (SameText(text, "True")) return std::string("True");
      if (SameText(text, "False")) return std::string("False");
      return std::nullopt;
    case PropKind::Integer: {
      auto v = ParseIntText(text);
      // The range check catches "2147483648" and hex input with a leading minus that leaves int32,
      // such as "-$80000000".
      if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
      return std::to_string(*v);
    }
    case PropKind::Enum:
      // Enum matching walks only the idents list, so a numeric string is never accepted for an
      // Enum property.
      for (const char* id : def.type->idents)
        if (SameText(id, text)) return std::string(id);
      return std::nullopt;
    case PropKind::Set: {
      std::string_view s = text;
      std::string trimmed = Trim(s);
      s = trimmed;
      // Brackets are optional: "akLeft, akTop" and "[akLeft,akTop]" both become "[akLeft,akTop]".
      // A leading "[" without a closing "]" is rejected, and so is "[" on its own, whose last
      // character is the same "[".
      if (!s.empty() && s.front() == '[') {
        if (s.back() != ']') return std::nullopt;
        s = s.substr(1, s.size() - 2);
      }
      std::vector<std::string> elems;
      size_t start = 0;
      std::string body(s);
      // A blank body gives no elements, so "[]" or "" becomes "[]". Otherwise every
      // comma-separated piece must be non-blank after trimming, so "[akLeft,,akTop]" and
      // "[akLeft,]" fail.
      if (!Trim(body).empty()) {
        for (;;) {
          size_t comma = body.find(',', start);
          std::string e = Trim(std::string_view(body).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (e.empty()) return std::nullopt;
          elems.push_back(e);
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      }
      return SetText(*def.type, elems);
    }
    case PropKind::String:
      return std::string(text);
    case PropKind::Char:
      // One raw character is accepted as itself. Longer input must use the "#n" form with n from 0
      // to 255, so "#65" gives "A" and "#300" fails. A single "#" is taken as the character itself
      // and stays "#".
      if (text.size() == 1) return CharText(static_cast<unsigned char>(text[0]));
      if (text.size() >= 2 && text[0] == '#') {
        auto v = ParseInt32(text.substr(1));
        if (v && *v >= 0 && *v <= 255) return CharText(static_cast<unsigned char>(*v));
      }
      return std::nullopt;
    case PropKind::Float: {
      std::string s(text);
      if (s.empty()) return std::nullopt;
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      // The whole string must be consumed and the result must be finite, so "1.5x", "inf" and
      // "nan" are refused. "%.15g" then gives one spelling for equal values, so "1.50" and "1.5"
      // both become "1.5".
      if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return std::string(buf);
    }
    case PropKind::IntIdent: {
      // A name match wins before any numeric parse. A numeric entry is then mapped back to a name
      // when one has that value, so for TColor "255" normalizes to "clRed" and "$FF" does too.
      for (const auto& [n, val] : def.type->map)
        if (SameText(n, text)) return std::string(n);
      auto v = ParseIntText(text);
      if (!v) return std::nullopt;
      return IntIdentText(*def.type, *v);
    }
    // These kinds have no text form here. Their values are set through SetStrings or not at all.
    case PropKind::Object:
    case PropKind::Strings:
      return std::nullopt;
  }
  return std::nullopt;
}

// Converts a value from a parsed design into the same canonical text NormalizePropText produces. A
// value of the wrong type for the property's kind yields nullopt, and ApplyDesignProperty then
// keeps the raw property in unknown_.
std::optional<std::string> DesignValueText(const PropDef& def, const DesignValue& v) {
  switch (def.kind) {
    case PropKind::Boolean:
      if (v.type == ValueType::True) return std::string("True");
      if (v.type == ValueType::False) return std::string("False");
      return std::nullopt;
    case PropKind::Integer:
      // Integers outside int32 are refused here rather than truncated.
      if (v.IsInteger() && v.integer >= INT32_MIN && v.integer <= INT32_MAX) return std::to_string(v.integer);
      return std::nullopt;
    case PropKind::Enum:
      // A streamed identifier is validated through the same path as typed text, so its case is
      // normalized to the table's spelling.
      if (v.type == ValueType::Ident) return NormalizePropText(def, v.text);
      return std::nullopt;
    case PropKind::Set:
      if (v.type == ValueType::Set) return SetText(*def.type, v.set);
      return std::nullopt;
    case PropKind::String:
      if (v.IsString()) return v.text;
      // For Caption, Text and Hint an identifier is refused, so such a value ends up in unknown_
      // instead of being stored as a caption.
      if (v.type == ValueType::Ident && def.name != "Caption" && def.name != "Text" && def.name != "Hint")
        return v.text;  // component references (FocusControl, ActivePage...) are streamed as identifiers
      return std::nullopt;
    case PropKind::Char:
      // A one-character string or an integer from 0 to 255 gives the same CharText form, so the
      // string "A" and the integer 65 both store "A".
      if (v.IsString() && v.text.size() == 1) return CharText(static_cast<unsigned char>(v.text[0]));
      if (v.IsInteger() && v.integer >= 0 && v.integer <= 255) return CharText(static_cast<unsigned char>(v.integer));
      return std::nullopt;
    case PropKind::Float: {
      double d;
      // Integer values are widened to double so that a float property streamed without a decimal
      // point is still accepted.
      if (v.IsFloat()) d = v.number;
      else if (v.IsInteger()) d = static_cast<double>(v.integer);
      else return std::nullopt;
      if (!std::isfinite(d)) return std::nullopt;
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return std::string(buf);
    }
    case PropKind::IntIdent:
      // An identifier has to name a map entry, while an integer goes through IntIdentText, so a
      // streamed number may come out as a name.
      if (v.type == ValueType::Ident) return NormalizePropText(def, v.text);
      if (v.IsInteger()) return IntIdentText(*def.type, v.integer);
      return std::nullopt;
    case PropKind::Object:
    case PropKind::Strings:
      return std::nullopt;
  }
  return std::nullopt;
}

// ---- Form

Component* Form::FindComponent(std::string_view name) const {
  // A linear scan over ComponentCount and ComponentAt that returns the first component whose name
  // matches under SameText. Null entries are skipped, and an empty name never matches.
  if (name.empty()) return nullptr;
  for (size_t i = 0, n = ComponentCount(); i < n; ++i) {
    Component* c = ComponentAt(i);
    if (c && SameText(c->Name(), name)) return c;
  }
  return nullptr;
}

// ---- ModelComponent

ModelComponent::ModelComponent(const ClassDef* cls, std::string className, ModelForm* owner)
    : cls_(cls), className_(std::move(className)), owner_(owner) {}

// Without a class definition, a component counts as its own recorded class name and as TComponent,
// and nothing else.
bool ModelComponent::InheritsFrom(std::string_view className) const {
  if (cls_) return cls_->InheritsFrom(className);
  return SameText(className_, className) || SameText(className, "TComponent");
}

// A component of an unknown class only exposes TComponent's properties, that is Name and Tag.
const PropDef* ModelComponent::Def(std::string_view name) const {
  if (cls_) return cls_->FindProp(name);
  return FindClassDef("TComponent")->FindProp(name);
}

// Values are keyed by PropDef address. This works because every def comes from the one static
// table, but it means two PropDefs with the same name in different classes are separate slots.
std::string* ModelComponent::Slot(const PropDef* def) {
  for (auto& [d, v] : values_)
    if (d == def) return &v;
  return nullptr;
}
const std::string* ModelComponent::Slot(const PropDef* def) const {
  for (const auto& [d, v] : values_)
    if (d == def) return &v;
  return nullptr;
}

bool ModelComponent::HasProperty(std::string_view name) const { return Def(name) != nullptr; }

// Reports, through formProp, the form property a glass property mirrors. It does so only for
// components that are or descend from TVistaGlass and have an owner. GlassEnabled is not in this
// map; SetProp handles it separately.
bool ModelComponent::GlassProp(std::string_view name, const char** formProp) const {
  static const std::pair<const char*, const char*> kMap[] = {{"GlassBottom", "GlassFrame.Bottom"},
                                                             {"GlassTop", "GlassFrame.Top"},
                                                             {"GlassLeft", "GlassFrame.Left"},
                                                             {"GlassRight", "GlassFrame.Right"},
                                                             {"SheetofGlass", "GlassFrame.SheetOfGlass"}};
  if (!cls_ || !cls_->InheritsFrom("TVistaGlass") || !owner_) return false;
  for (const auto& [p, f] : kMap)
    if (SameText(p, name)) {
      *formProp = f;
      return true;
    }
  return false;
}

namespace {
// Windows MulDiv: a * b / c rounded to the nearest, halves away from zero.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  // Examples with Font.Height -11: MulDiv(-11, 72, 96) computes p = -792 and returns -((792 + 48)
  // / 96) = -8. Going back, MulDiv(8, 96, 72) = (768 + 36) / 72 = 11.
  int64_t p = a * b;
  return p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
}
}  // namespace

// Returns the stored canonical text, or the class default when nothing was set. Name comes from
// name_, Font.Size is derived, and glass properties are read from the form. A name the class
// doesn't define returns nullopt.
std::optional<std::string> ModelComponent::GetProp(std::string_view name) const {
  const PropDef* def = Def(name);
  if (!def) return std::nullopt;
  if (SameText(def->name, "Name")) return name_;
  if (def->name == "Font.Size") {
    // The font keeps its height; the size in points follows it (96 pixels per inch).
    auto h = ParseInt32(GetProp("Font.Height").value_or("-11"));
    // Example: a height of -11 gives -MulDiv(-11, 72, 96) = 8, and -13 gives -(-10) = 10. A
    // missing or unparsable height is treated as -11.
    return std::to_string(-MulDiv(h.value_or(-11), 72, 96));
  }
  const char* formProp;
  // After loading, a glass property is read from the form, so a value written into the component
  // during loading is hidden once the form's own GlassFrame.* value is consulted.
  if (GlassProp(name, &formProp)) return owner_->GetProp(formProp);
  if (const std::string* v = Slot(def)) return *v;
  return def->dflt;
}

// Writes already-canonical text without further routing. Name is kept apart in name_ so that the
// owner can be told about renames; every other property is overwritten in place or appended to
// values_.
bool ModelComponent::SetPlain(const PropDef* def, const std::string& canonical) {
  if (SameText(def->name, "Name")) {
    // An empty name is allowed, which leaves the component unnamed. A non-identifier leaves the
    // old name unchanged and returns false, and BuildChildren detects this by comparing Name()
    // afterwards.
    if (!canonical.empty() && !IsIdent(canonical)) return false;
    name_ = canonical;
    if (owner_) owner_->NamesChanged();
    return true;
  }
  if (std::string* v = Slot(def)) *v = canonical;
  else values_.emplace_back(def, canonical);
  return true;
}

// Validates text through NormalizePropText, and then either redirects it (Font.Size, glass
// properties) or stores it. It returns false for an unknown property or for invalid text, and in
// that case nothing is changed.
bool ModelComponent::SetProp(std::string_view name, std::string_view text) {
  const PropDef* def = Def(name);
  if (!def) return false;
  auto canonical = NormalizePropText(*def, text);
  if (!canonical) return false;
  if (def->name == "Font.Size") {
    // The canonical Integer text is a decimal within int32. Size 10 becomes height -MulDiv(10, 96,
    // 72) = -(996 / 72) = -13, which GetProp turns back into 10.
    int64_t size = *ParseInt32(*canonical);
    return SetProp("Font.Height", std::to_string(-MulDiv(size, 96, 72)));
  }
  const char* formProp;
  // This branch is taken only by TVistaGlass components with an owner. Outside loading, the value
  // is stored only on the form, and GetProp reads it back from there.
  if (GlassProp(name, &formProp)) {
    // While the design is read the value only lands in the component, where
    // nothing applies it; afterwards it changes the form's glass frame.
    if (owner_->Loading()) return SetPlain(def, *canonical);
    return owner_->SetProp(formProp, *canonical);
  }
  if (!SetPlain(def, *canonical)) return false;
  // Turning GlassEnabled on or off cascades to the form and to the listed window controls, unless
  // the form's Tag reads "1". The cascade runs during loading too, because it does not check
  // Loading().
  if (cls_ && cls_->InheritsFrom("TVistaGlass") && SameText(def->name, "GlassEnabled") && owner_ &&
      owner_->GetProp("Tag") != "1") {
    static const char* const kBuffered[] = {
        "TEdit", "TMemo", "TButton", "TRzCheckBox", "TRzRadioButton", "TListBox", "TComboBox", "TGroupBox",
        "TPanel", "TBitBtn", "TRzBmpButton", "TMaskEdit", "TStaticText", "TPageControl", "TRichEdit", "TTrackBar",
        "TProgressBar", "TUpDown", "TAnimate", "TCheckListBox", "TTreeView", "THTMLViewer", "TFlashFrame",
        "TFileListBox", "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox", "TPTShellTree", "TPTShellList",
        "TPTShellCombo"};
    // The form receives the same "True" or "False" text for both its glass frame and its own
    // double buffering.
    owner_->SetProp("GlassFrame.Enabled", *canonical);
    owner_->SetProp("DoubleBuffered", *canonical);
    // Each component takes DoubleBuffered at most once, thanks to the break. The match uses
    // InheritsFrom, so descendants of the listed classes are included.
    for (size_t i = 0; i < owner_->ComponentCount(); ++i) {
      ModelComponent* c = owner_->Model(i);
      for (const char* k : kBuffered)
        if (c->InheritsFrom(k)) {
          c->SetProp("DoubleBuffered", *canonical);
          break;
        }
    }
  }
  return true;
}

// Returns nullopt for an unknown property or a property that is not a string list. A string list
// that was never set gives an empty vector instead of nullopt.
std::optional<std::vector<std::string>> ModelComponent::GetStrings(std::string_view name) const {
  const PropDef* def = Def(name);
  if (!def || def->kind != PropKind::Strings) return std::nullopt;
  for (const auto& [d, v] : lists_)
    if (d == def) return v;
  return std::vector<std::string>{};
}

// Replaces the whole list for this PropDef, or appends a new entry the first time. The lines are
// stored without any checks.
bool ModelComponent::SetStrings(std::string_view name, const std::vector<std::string>& lines) {
  const PropDef* def = Def(name);
  if (!def || def->kind != PropKind::Strings) return false;
  for (auto& [d, v] : lists_)
    if (d == def) {
      v = lines;
      return true;
    }
  lists_.emplace_back(def, lines);
  return true;
}

// Routes one property from a parsed design into the model. String lists go to lists_, typed values
// go through DesignValueText and SetProp, and "On..." identifiers that no class defines become
// event bindings. Anything that fails validation is kept unchanged in unknown_.
void ModelComponent::ApplyDesignProperty(const DesignProperty& p) {
  // String lists: "Items.Strings = ('a' 'b')"
  if (EndsWithText(p.name, ".Strings") && p.value.type == ValueType::List) {
    // Drops the 8 characters of ".Strings", so "Items.Strings" looks up "Items".
    std::string_view base = std::string_view(p.name).substr(0, p.name.size() - 8);
    const PropDef* def = Def(base);
    if (def && def->kind == PropKind::Strings) {
      std::vector<std::string> lines;
      bool ok = true;
      for (const auto& e : p.value.list) {
        // A single non-string element spoils the whole list. The property then falls through to
        // the general path, where Def("Items.Strings") finds nothing and it ends in unknown_.
        if (!e.IsString()) ok = false;
        else lines.push_back(e.text);
      }
      if (ok) {
        SetStrings(base, lines);
        return;
      }
    }
  }
  // Lookup uses the design's name, but SetProp is passed def->name, the table's spelling, so the
  // exact-case checks on "Font.Size" inside SetProp still match.
  const PropDef* def = Def(p.name);
  if (def) {
    if (auto text = DesignValueText(*def, p.value)) {
      if (SetProp(def->name, *text)) return;
    }
  } else if (StartsWithText(p.name, "On") && p.value.type == ValueType::Ident) {
    bindings_.emplace_back(p.name, p.value.text);
    return;
  }
  // Reached when the value's type does not fit, when SetProp rejects it, or when the name is
  // unknown and is not an event.
  unknown_.push_back(p);
}

// ---- ModelForm

ModelForm::ModelForm() : self_(std::make_unique<ModelComponent>(FindClassDef("TPoolTemplate"), "TPoolTemplate", nullptr)) {
  // The generic dialog form's own design, which a loaded design then overrides.
  static const std::pair<const char*, const char*> kOwnDesign[] = {
      {"Caption", "PoolTemplate"}, {"BorderStyle", "bsDialog"},      {"ClientWidth", "462"},
      {"ClientHeight", "181"},     {"Font.Name", "MS Sans Serif"},   {"Font.Height", "-11"},
      {"Position", "poScreenCenter"}, {"Visible", "False"}};
  // self_ was built with a null owner, so none of these calls reaches GlassProp or NamesChanged.
  // Each one goes through SetProp validation, and a loaded design later overwrites them through
  // the same slots.
  for (const auto& [prop, value] : kOwnDesign) self_->SetProp(prop, value);
}
ModelForm::~ModelForm() = default;

// An unknown class name gives a component with a null class definition that only knows
// TComponent's properties. Adding a component marks the name index as stale.
ModelComponent* ModelForm::AddComponent(const std::string& className) {
  components_.push_back(std::make_unique<ModelComponent>(FindClassDef(className), className, this));
  indexValid_ = false;
  return components_.back().get();
}

// Builds an upper-cased name-to-position index only when indexValid_ is false, and reuses it until
// something clears that flag. Unnamed components are left out, and when names collide the earliest
// component is returned.
Component* ModelForm::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  if (!indexValid_) {
    index_.clear();
    // emplace does not overwrite an existing key, so in a clash the lower position, meaning the
    // earlier-added component, stays in the index.
    for (size_t i = 0; i < components_.size(); ++i)
      if (!components_[i]->Name().empty()) index_.emplace(UpperCase(components_[i]->Name()), i);  // first one wins
    indexValid_ = true;
  }
  auto it = index_.find(UpperCase(name));
  return it == index_.end() ? nullptr : components_[it->second].get();
}

namespace {

// Adds node's children depth-first, each one before its own children, so the form's component
// order is a pre-order walk of the design tree. names is shared across the whole walk, so a name
// must be unique in the entire form, not just among siblings.
void BuildChildren(ModelForm& form, const DesignComponent& node, ModelComponent* parent,
                   std::unordered_set<std::string>& names) {
  for (const auto& ch : node.children) {
    // Names are compared in upper case, so "Edit1" and "EDIT1" clash. Empty names are never
    // inserted, so any number of components may stay unnamed.
    if (!ch.name.empty() && !names.insert(UpperCase(ch.name)).second)
      throw DesignError("invalid form design: a component named " + ch.name + " already exists");
    // The component is added and parented before its name is checked. If a DesignError is thrown,
    // it is still in the form, but the exception carries out of BuildModelForm, which discards the
    // whole form.
    ModelComponent* c = form.AddComponent(ch.className);
    c->SetParent(parent);
    // SetPlain keeps the old name when the text isn't an identifier, so on failure Name() stays
    // empty and differs from ch.name, which triggers the error below.
    c->SetProp("Name", ch.name);
    if (!ch.name.empty() && c->Name() != ch.name)
      throw DesignError("invalid form design: \"" + ch.name + "\" is not a valid component name");
    // Properties are applied after the component is named and parented and before its children
    // exist.
    for (const auto& p : ch.props) c->ApplyDesignProperty(p);
    // Recursion depth follows the nesting depth of the design.
    BuildChildren(form, ch, c, names);
  }
}

}  // namespace

// Creates a form already holding the template's own design, and applies the root's properties and
// then every child component on top. It throws DesignError for duplicate or invalid component
// names.
std::unique_ptr<ModelForm> BuildModelForm(const DesignComponent& root) {
  auto form = std::make_unique<ModelForm>();
  // While loading, glass properties on TVistaGlass components stay in the component instead of
  // overwriting the form's GlassFrame values, which the root's own properties may already have
  // set.
  form->SetLoading(true);
  for (const auto& p : root.props) {
    // The root's own name is skipped, so it never enters names and a child may use the same name.
    if (SameText(p.name, "Name")) continue;
    form->Self().ApplyDesignProperty(p);
  }
  std::unordered_set<std::string> names;
  BuildChildren(*form, root, nullptr, names);
  // Loading is switched off only after the last component has been built. SetProp calls made
  // afterwards redirect glass properties to the form.
  form->SetLoading(false);
  return form;
}

}  // namespace tarn
