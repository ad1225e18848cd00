// Components of a dialog, reached by property name.
//
// `Component` and `Form` are the interface that both the portable model below
// and the live Win32 controls implement, so dialog rules, designed texts and
// control bindings run unchanged on either. Property texts are those the
// platform's property editor shows: "True"/"False" for booleans, decimal digits
// for integers, the identifier for enumerations, "[akLeft,akTop]" for sets, a
// colour name such as "clBtnFace" or "$00FF8000", "(TFont)" for object-valued
// properties. Setting a property takes the same text (identifiers and property
// names in any letter case). Names of components and properties compare
// ignoring case.
//
// The model: `ClassTable` describes the 39 control classes a design may use
// (plus the intermediate classes they derive from and the form class
// `TPoolTemplate`) with their published properties, defaults and types.
// `BuildModelForm` turns a design tree (DesignStream.h) into a `TModelForm`:
// properties are applied in stream order, sub-object properties use dotted
// names ("Font.Style"), string lists ("Items.Strings") fill `Items`/`Lines`,
// event bindings ("OnClick = Button1Click") are recorded, and properties the
// model does not know are kept untouched and otherwise ignored.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dialogs/ControlState.h"
#include "dialogs/DesignStream.h"

// <windows.h> names two of its functions GetProp and SetProp by macro; the
// component interface's members of those names must not be renamed in the
// Windows layer's files (they use ::GetPropA and ::SetPropA by name).
#ifdef GetProp
#undef GetProp
#endif
#ifdef SetProp
#undef SetProp
#endif

namespace tarn {

class TComponent {
 public:
  virtual ~TComponent() = default;
  virtual std::string ClassName() const = 0;
  // True when the component is of class `className` or derives from it (ignoring case).
  virtual bool InheritsFrom(std::string_view className) const = 0;
  virtual std::string Name() const = 0;
  virtual bool HasProperty(std::string_view name) const = 0;
  // The published property's text; nullopt when the class has no such property.
  virtual std::optional<std::string> GetProp(std::string_view name) const = 0;
  // Sets a published property from text; false (and nothing changed) when the
  // property is missing, read-only here, or the text does not fit its type.
  virtual bool SetProp(std::string_view name, std::string_view text) = 0;
  // String-list properties (`Items`, `Lines`); nullopt when there is none.
  virtual std::optional<std::vector<std::string>> GetStrings(std::string_view name) const = 0;
  virtual bool SetStrings(std::string_view name, const std::vector<std::string>& lines) = 0;
  // The control state the published properties do not carry (ControlState.h);
  // nullptr for a component that has none (the form, non-visual components).
  virtual TControlState* State() { return nullptr; }
  // The live control's window handle (an HWND); 0 for the model and for
  // components without a window.
  virtual uintptr_t WindowHandle() const { return 0; }
};

class TForm : public TComponent {
 public:
  // The components the form owns, in creation (stream) order.
  virtual size_t ComponentCount() const = 0;
  virtual TComponent* ComponentAt(size_t index) const = 0;
  // The owned component whose Name equals `name` ignoring case, or nullptr.
  virtual TComponent* FindComponent(std::string_view name) const;
  // The lines of the dialog's rules file, kept with the form.
  virtual const std::vector<std::string>& Rules() const = 0;
  virtual void SetRules(std::vector<std::string> rules) = 0;
};

// ---- Class table

enum class PropKind {
  Boolean,   // "True" / "False"
  Integer,   // 32-bit signed; written as decimal or $hex
  Enum,      // identifier out of `type->idents`
  Set,       // "[a,b]" of identifiers out of `type->idents`
  String,
  Char,      // one character; control characters as "#n"
  Float,
  IntIdent,  // integer with named values (colours, cursors, charsets, modal results)
  Object,    // sub-object such as Font: reads "(TFont)", not settable as text
  Strings,   // TStrings: reads "(TStrings)"; contents through Get/SetStrings
};

struct TIdentType {
  const char* name;
  std::vector<const char*> idents;                   // Enum, Set
  std::vector<std::pair<const char*, int32_t>> map;  // IntIdent
  bool hex = false;                                  // IntIdent without a name: "$%.8X"
};

struct TPropDef {
  std::string name;
  PropKind kind;
  const TIdentType* type = nullptr;
  std::string dflt;  // default text; for Object the display text "(TFont)"
};

struct TClassDef {
  std::string name;
  const TClassDef* parent = nullptr;
  std::vector<TPropDef> props;  // own properties; FindProp also searches parents
  const TPropDef* FindProp(std::string_view name) const;
  bool InheritsFrom(std::string_view className) const;
};

// The class named `name` (ignoring case), or nullptr.
const TClassDef* FindClassDef(std::string_view name);
// The 39 classes a design may use, in their registration order.
const std::vector<std::string>& DesignClassNames();

// A Pascal identifier: a letter or "_", then letters, digits or "_".
bool IsIdentifierText(std::string_view s);

// Text conversion of one property kind: the canonical text for `text`, or nullopt
// when it does not fit (used by SetProp; exposed for the live layer).
std::optional<std::string> NormalizePropText(const TPropDef& def, std::string_view text);
// Design value -> property text, or nullopt when the value does not fit the property.
std::optional<std::string> DesignValueText(const TPropDef& def, const TDesignValue& v);

// ---- Model implementation

class TModelForm;

class TModelComponent : public TComponent, public TControlState {
 public:
  TModelComponent(const TClassDef* cls, std::string className, TModelForm* owner);

  std::string ClassName() const override { return className_; }
  bool InheritsFrom(std::string_view className) const override;
  std::string Name() const override { return name_; }
  bool HasProperty(std::string_view name) const override;
  std::optional<std::string> GetProp(std::string_view name) const override;
  bool SetProp(std::string_view name, std::string_view text) override;
  std::optional<std::vector<std::string>> GetStrings(std::string_view name) const override;
  bool SetStrings(std::string_view name, const std::vector<std::string>& lines) override;

  // Class description; nullptr for a class the model does not know (kept as a
  // plain component with only Name and Tag).
  const TClassDef* Class() const { return cls_; }
  TModelComponent* Parent() const { return parent_; }
  void SetParent(TModelComponent* p) { parent_ = p; }
  TModelForm* Owner() const { return owner_; }
  // Event bindings of the design in stream order: (event property, handler name).
  const std::vector<std::pair<std::string, std::string>>& Bindings() const { return bindings_; }
  // Design properties the model does not know or could not take, in stream order.
  const std::vector<TDesignProperty>& UnknownProps() const { return unknown_; }
  // Applies one design property (loading).
  void ApplyDesignProperty(const TDesignProperty& p);

  // Control state (the model keeps it in plain fields).
  TControlState* State() override { return cls_ ? this : nullptr; }
  void AttachHandler(std::string_view event, std::string_view handler) override;
  void DetachHandlers() override { attached_.clear(); }
  std::string AttachedHandler(std::string_view event) const override;
  bool ParentIsForm() const override { return parent_ == nullptr; }
  bool ItemSelected(size_t i) const override { return i < selected_.size() && selected_[i]; }
  void SetItemSelected(size_t i, bool on) override { SetFlag(selected_, i, on); }
  // (flags of items beyond the Items list are ignored)
  bool ItemChecked(size_t i) const override { return i < checked_.size() && checked_[i]; }
  void SetItemChecked(size_t i, bool on) override { SetFlag(checked_, i, on); }
  size_t NodeCount() const override { return nodes_.size(); }
  std::string NodeText(size_t i) const override { return i < nodes_.size() ? nodes_[i].first : std::string(); }
  void SetNodeText(size_t i, std::string_view text) override;
  int NodeParent(size_t i) const override { return i < nodes_.size() ? nodes_[i].second : -1; }
  int SelectedNode() const override { return selectedNode_; }
  void SelectNode(int i) override { selectedNode_ = i >= 0 && static_cast<size_t>(i) < nodes_.size() ? i : -1; }
  void ExpandAllNodes() override { nodesExpanded_ = true; }
  void ClearNodes() override;
  int AppendNode(std::string_view text, int parent) override { return AddNode(std::string(text), parent); }
  int NodeData(size_t i) const override { return i < nodeData_.size() ? nodeData_[i] : 0; }
  void SetNodeData(size_t i, int data) override;
  int NodePicture(size_t i) const override { return i < nodePictures_.size() ? nodePictures_[i] : 0; }
  void SetNodePicture(size_t i, int picture) override;
  int SelLength() const override { return selLength_; }
  std::optional<TScrollFacts> VerticalScroll() const override { return scroll_; }

  // Model only (tests stand in for the user and the system with these).
  int AddNode(std::string text, int parent = -1);
  bool NodesExpanded() const { return nodesExpanded_; }
  void SetSelLength(int n) { selLength_ = n; }
  void SetVerticalScroll(std::optional<TScrollFacts> s) { scroll_ = s; }

 protected:
  const TPropDef* Def(std::string_view name) const;
  std::string* Slot(const TPropDef* def);
  const std::string* Slot(const TPropDef* def) const;
  bool SetPlain(const TPropDef* def, const std::string& canonical);

  const TClassDef* cls_;
  std::string className_;
  std::string name_;
  TModelForm* owner_;
  TModelComponent* parent_ = nullptr;
  std::vector<std::pair<const TPropDef*, std::string>> values_;  // set values; others are defaults
  std::vector<std::pair<const TPropDef*, std::vector<std::string>>> lists_;
  std::vector<std::pair<std::string, std::string>> bindings_;
  std::vector<TDesignProperty> unknown_;
  std::vector<std::pair<std::string, std::string>> attached_;
  std::vector<bool> selected_, checked_;
  std::vector<std::pair<std::string, int>> nodes_;
  std::vector<int> nodeData_, nodePictures_;
  int selectedNode_ = -1;
  bool nodesExpanded_ = false;
  int selLength_ = 0;
  std::optional<TScrollFacts> scroll_;

 private:
  void SetFlag(std::vector<bool>& flags, size_t i, bool on);
  bool GlassProp(std::string_view name, const char** formProp) const;
};

class TModelForm : public TForm {
 public:
  TModelForm();
  ~TModelForm() override;

  std::string ClassName() const override { return self_->ClassName(); }
  bool InheritsFrom(std::string_view c) const override { return self_->InheritsFrom(c); }
  std::string Name() const override { return self_->Name(); }
  bool HasProperty(std::string_view n) const override { return self_->HasProperty(n); }
  std::optional<std::string> GetProp(std::string_view n) const override { return self_->GetProp(n); }
  bool SetProp(std::string_view n, std::string_view t) override { return self_->SetProp(n, t); }
  std::optional<std::vector<std::string>> GetStrings(std::string_view n) const override { return self_->GetStrings(n); }
  bool SetStrings(std::string_view n, const std::vector<std::string>& l) override { return self_->SetStrings(n, l); }

  size_t ComponentCount() const override { return components_.size(); }
  TComponent* ComponentAt(size_t i) const override { return i < components_.size() ? components_[i].get() : nullptr; }
  // Hashed lookup (the first component in creation order with the name).
  TComponent* FindComponent(std::string_view name) const override;
  void NamesChanged() { indexValid_ = false; }
  const std::vector<std::string>& Rules() const override { return rules_; }
  void SetRules(std::vector<std::string> rules) override { rules_ = std::move(rules); }

  TModelComponent& Self() { return *self_; }
  const TModelComponent& Self() const { return *self_; }
  TModelComponent* Model(size_t i) const { return components_[i].get(); }
  TModelComponent* AddComponent(const std::string& className);
  // True while the design is being read into the form.
  bool Loading() const { return loading_; }
  void SetLoading(bool on) { loading_ = on; }

 private:
  std::unique_ptr<TModelComponent> self_;
  std::vector<std::unique_ptr<TModelComponent>> components_;
  std::vector<std::string> rules_;
  bool loading_ = false;
  mutable std::unordered_map<std::string, size_t> index_;  // upper-cased name -> position
  mutable bool indexValid_ = false;
};

// Reads a design tree into a new model form of class TPoolTemplate, which
// starts from the generic form's own design (caption "PoolTemplate", dialog
// border, client area 462 x 181, "MS Sans Serif" of height -11, screen-centred,
// hidden); the design's properties override those. The root's
// own name is cleared (the form keeps no design name); its class name is not
// used. A component name used twice raises TDesignError, as the streaming system
// refuses it.
std::unique_ptr<TModelForm> BuildModelForm(const TDesignComponent& root);

}  // namespace tarn
