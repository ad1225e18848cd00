// The model form: the form and its components with their properties by name, built
// from a design.
#include "dialogs/Components.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_set>

#include "common/Strings.h"

namespace tarn {

// ---- Form

TComponent* TForm::FindComponent(std::string_view name) const {
  // A linear, case-insensitive scan that returns the first match and skips null entries. An empty
  // name returns nullptr at once, so unnamed components are never found.
  if (name.empty()) return nullptr;
  for (size_t i = 0, n = ComponentCount(); i < n; ++i) {
    TComponent* c = ComponentAt(i);
    if (c && SameText(c->Name(), name)) return c;
  }
  return nullptr;
}

// ---- TModelComponent

TModelComponent::TModelComponent(const TClassDef* cls, std::string className, TModelForm* owner)
    : cls_(cls), className_(std::move(className)), owner_(owner) {}

// Without a class definition, only the component's own class name and TComponent match, both
// compared case-insensitively.
bool TModelComponent::InheritsFrom(std::string_view className) const {
  if (cls_) return cls_->InheritsFrom(className);
  return SameText(className_, className) || SameText(className, "TComponent");
}

const TPropDef* TModelComponent::Def(std::string_view name) const {
  if (cls_) return cls_->FindProp(name);
  return FindClassDef("TComponent")->FindProp(name);
}

// Matches the definition by pointer. nullptr means the property was never stored, and GetProp then
// falls back to the definition's default.
std::string* TModelComponent::Slot(const TPropDef* def) {
  for (auto& [d, v] : values_)
    if (d == def) return &v;
  return nullptr;
}
const std::string* TModelComponent::Slot(const TPropDef* def) const {
  for (const auto& [d, v] : values_)
    if (d == def) return &v;
  return nullptr;
}

bool TModelComponent::HasProperty(std::string_view name) const { return Def(name) != nullptr; }

// Only a TVistaGlass-derived component with an owning form redirects these five properties to the
// form's glass frame. formProp is written only when true is returned.
bool TModelComponent::GlassProp(std::string_view name, const char** formProp) const {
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
  int64_t p = a * b;
  // Both branches round the magnitude: 792 / 96 = 8.25 gives 8, and -8.25 gives -8.
  return p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
}
}  // namespace

// Order: Name comes from name_, Font.Size is derived from Font.Height and glass properties are
// read from the owning form. After these comes a stored value, then the definition's default; an
// undefined name gives nullopt.
std::optional<std::string> TModelComponent::GetProp(std::string_view name) const {
  const TPropDef* def = Def(name);
  if (!def) return std::nullopt;
  if (SameText(def->name, "Name")) return name_;
  if (def->name == "Font.Size") {
    // The font keeps its height; the size in points follows it (96 pixels per inch).
    auto h = ParseInt32(GetProp("Font.Height").value_or("-11"));
    return std::to_string(-MulDiv(h.value_or(-11), 72, 96));
  }
  const char* formProp;
  if (GlassProp(name, &formProp)) return owner_->GetProp(formProp);
  if (const std::string* v = Slot(def)) return *v;
  return def->dflt;
}

bool TModelComponent::SetPlain(const TPropDef* def, const std::string& canonical) {
  // Name lives in name_, not values_. It must be empty or identifier text, and each change is
  // reported to the owning form.
  if (SameText(def->name, "Name")) {
    if (!canonical.empty() && !IsIdentifierText(canonical)) return false;
    name_ = canonical;
    if (owner_) owner_->NamesChanged();
    return true;
  }
  if (std::string* v = Slot(def)) *v = canonical;
  else values_.emplace_back(def, canonical);
  return true;
}

// Nothing is stored when the name is undefined or NormalizePropText rejects the text. Font.Size is
// never stored itself: size 8 becomes Font.Height -MulDiv(8, 96, 72) = -11, which GetProp turns
// back into 8.
bool TModelComponent::SetProp(std::string_view name, std::string_view text) {
  const TPropDef* def = Def(name);
  if (!def) return false;
  auto canonical = NormalizePropText(*def, text);
  if (!canonical) return false;
  if (def->name == "Font.Size") {
    int64_t size = *ParseInt32(*canonical);
    return SetProp("Font.Height", std::to_string(-MulDiv(size, 96, 72)));
  }
  const char* formProp;
  if (GlassProp(name, &formProp)) {
    // While the design is read the value only lands in the component, where
    // nothing applies it; afterwards it changes the form's glass frame.
    if (owner_->Loading()) return SetPlain(def, *canonical);
    return owner_->SetProp(formProp, *canonical);
  }
  if (!SetPlain(def, *canonical)) return false;
  if (cls_ && cls_->InheritsFrom("TVistaGlass") && SameText(def->name, "GlassEnabled") && owner_ &&
      owner_->GetProp("Tag") != "1") {
    static const char* const kBuffered[] = {
        "TEdit", "TMemo", "TButton", "TRzCheckBox", "TRzRadioButton", "TListBox", "TComboBox", "TGroupBox",
        "TPanel", "TBitBtn", "TRzBmpButton", "TMaskEdit", "TStaticText", "TPageControl", "TRichEdit", "TTrackBar",
        "TProgressBar", "TUpDown", "TAnimate", "TCheckListBox", "TTreeView", "THTMLViewer", "TFlashFrame",
        "TFileListBox", "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox", "TPTShellTree", "TPTShellList",
        "TPTShellCombo"};
    owner_->SetProp("GlassFrame.Enabled", *canonical);
    owner_->SetProp("DoubleBuffered", *canonical);
    // Only components already added are reached, so while BuildChildren runs, those created after
    // the glass component are skipped. The nested SetProp sets DoubleBuffered rather than
    // GlassEnabled, so it cannot re-enter this block, and the break sets each component once.
    for (size_t i = 0; i < owner_->ComponentCount(); ++i) {
      TModelComponent* c = owner_->Model(i);
      for (const char* k : kBuffered)
        if (c->InheritsFrom(k)) {
          c->SetProp("DoubleBuffered", *canonical);
          break;
        }
    }
  }
  return true;
}

// nullopt marks an undefined or non-list property; a list property that was never set gives an
// empty list.
std::optional<std::vector<std::string>> TModelComponent::GetStrings(std::string_view name) const {
  const TPropDef* def = Def(name);
  if (!def || def->kind != PropKind::Strings) return std::nullopt;
  for (const auto& [d, v] : lists_)
    if (d == def) return v;
  return std::vector<std::string>{};
}

bool TModelComponent::SetStrings(std::string_view name, const std::vector<std::string>& lines) {
  const TPropDef* def = Def(name);
  if (!def || def->kind != PropKind::Strings) return false;
  for (auto& [d, v] : lists_)
    if (d == def) {
      v = lines;
      return true;
    }
  lists_.emplace_back(def, lines);
  return true;
}

// Each design property takes one of three routes. A string list goes into lists_, a defined
// property goes through DesignValueText and SetProp, and an undefined On... name with an
// identifier value goes into bindings_. Anything else, refused values included, is kept whole in
// unknown_, where ComponentPicture looks for picture data.
void TModelComponent::ApplyDesignProperty(const TDesignProperty& p) {
  // String lists: "Items.Strings = ('a' 'b')"
  if (EndsWithText(p.name, ".Strings") && p.value.type == ValueType::List) {
    std::string_view base = std::string_view(p.name).substr(0, p.name.size() - 8);
    const TPropDef* def = Def(base);
    if (def && def->kind == PropKind::Strings) {
      std::vector<std::string> lines;
      bool ok = true;
      for (const auto& e : p.value.list) {
        // One non-string element sends the whole property down the general path under its full
        // name.
        if (!e.IsString()) ok = false;
        else lines.push_back(e.text);
      }
      if (ok) {
        SetStrings(base, lines);
        return;
      }
    }
  }
  const TPropDef* def = Def(p.name);
  if (def) {
    if (auto text = DesignValueText(*def, p.value)) {
      if (SetProp(def->name, *text)) return;
    }
  } else if (StartsWithText(p.name, "On") && p.value.type == ValueType::Ident) {
    bindings_.emplace_back(p.name, p.value.text);
    return;
  }
  unknown_.push_back(p);
}

// ---- Control state of the model

void TModelComponent::AttachHandler(std::string_view event, std::string_view handler) {
  for (auto& [e, h] : attached_)
    if (SameText(e, event)) {
      h = std::string(handler);
      return;
    }
  attached_.emplace_back(std::string(event), std::string(handler));
}

std::string TModelComponent::AttachedHandler(std::string_view event) const {
  for (const auto& [e, h] : attached_)
    if (SameText(e, event)) return h;
  return std::string();
}

// Only indices inside the Items list count, and the flags grow with false. With three items and no
// flags, i = 2 resizes the flags to three, while i = 5 is ignored.
void TModelComponent::SetFlag(std::vector<bool>& flags, size_t i, bool on) {
  auto items = GetStrings("Items");
  if (!items || i >= items->size()) return;
  if (flags.size() <= i) flags.resize(i + 1, false);
  flags[i] = on;
}

void TModelComponent::SetNodeText(size_t i, std::string_view text) {
  if (i < nodes_.size()) nodes_[i].first = std::string(text);
}

void TModelComponent::ClearNodes() {
  nodes_.clear();
  nodeData_.clear();
  nodePictures_.clear();
  selectedNode_ = -1;
}

void TModelComponent::SetNodeData(size_t i, int data) {
  if (i >= nodes_.size()) return;
  // Padded lazily with 0 to the node count, so it can be shorter than nodes_ after later AddNode
  // calls; SetNodePicture does the same.
  if (nodeData_.size() < nodes_.size()) nodeData_.resize(nodes_.size(), 0);
  nodeData_[i] = data;
}

void TModelComponent::SetNodePicture(size_t i, int picture) {
  if (i >= nodes_.size()) return;
  if (nodePictures_.size() < nodes_.size()) nodePictures_.resize(nodes_.size(), 0);
  nodePictures_[i] = picture;
}

// A parent at or past the current count becomes -1, so a stored non-negative parent always
// precedes its child. Returns the new node's index.
int TModelComponent::AddNode(std::string text, int parent) {
  if (parent >= static_cast<int>(nodes_.size())) parent = -1;
  nodes_.emplace_back(std::move(text), parent);
  return static_cast<int>(nodes_.size()) - 1;
}

// ---- TModelForm

TModelForm::TModelForm() : self_(std::make_unique<TModelComponent>(FindClassDef("TPoolTemplate"), "TPoolTemplate", nullptr)) {
  // The generic dialog form's own design, which a loaded design then overrides.
  static const std::pair<const char*, const char*> kOwnDesign[] = {
      {"Caption", "PoolTemplate"}, {"BorderStyle", "bsDialog"},      {"ClientWidth", "462"},
      {"ClientHeight", "181"},     {"Font.Name", "MS Sans Serif"},   {"Font.Height", "-11"},
      {"Position", "poScreenCenter"}, {"Visible", "False"}};
  // Set through SetProp so these values are normalised like loaded ones. self_ has no owner, so no
  // glass redirection or rename report applies to it.
  for (const auto& [prop, value] : kOwnDesign) self_->SetProp(prop, value);
}
TModelForm::~TModelForm() = default;

// An unknown class name gives a component without a definition, which then uses its fallbacks.
// Each addition invalidates the name index.
TModelComponent* TModelForm::AddComponent(const std::string& className) {
  components_.push_back(std::make_unique<TModelComponent>(FindClassDef(className), className, this));
  indexValid_ = false;
  return components_.back().get();
}

TComponent* TModelForm::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  if (!indexValid_) {
    index_.clear();
    for (size_t i = 0; i < components_.size(); ++i)
      if (!components_[i]->Name().empty()) index_.emplace(UpperCase(components_[i]->Name()), i);  // first one wins
    indexValid_ = true;
  }
  auto it = index_.find(UpperCase(name));
  return it == index_.end() ? nullptr : components_[it->second].get();
}

namespace {

// Depth-first: each component is added before its children, so the form's component order is the
// design's pre-order and the parent already exists. Names must be unique case-insensitively across
// the whole design, but empty names may repeat.
void BuildChildren(TModelForm& form, const TDesignComponent& node, TModelComponent* parent,
                   std::unordered_set<std::string>& names) {
  for (const auto& ch : node.children) {
    if (!ch.name.empty() && !names.insert(UpperCase(ch.name)).second)
      throw TDesignError("invalid form design: a component named " + ch.name + " already exists");
    TModelComponent* c = form.AddComponent(ch.className);
    c->SetParent(parent);
    c->SetProp("Name", ch.name);
    if (!ch.name.empty() && c->Name() != ch.name)
      throw TDesignError("invalid form design: \"" + ch.name + "\" is not a valid component name");
    for (const auto& p : ch.props) c->ApplyDesignProperty(p);
    BuildChildren(form, ch, c, names);
  }
}

}  // namespace

// Loading keeps the components' glass properties in their own slots instead of changing the form.
// The root's properties, except Name, override the constructor's defaults on the form's own
// component. If building throws, the unique_ptr destroys the half-built form.
std::unique_ptr<TModelForm> BuildModelForm(const TDesignComponent& root) {
  auto form = std::make_unique<TModelForm>();
  form->SetLoading(true);
  for (const auto& p : root.props) {
    if (SameText(p.name, "Name")) continue;
    form->Self().ApplyDesignProperty(p);
  }
  std::unordered_set<std::string> names;
  BuildChildren(*form, root, nullptr, names);
  form->SetLoading(false);
  return form;
}

}  // namespace tarn
