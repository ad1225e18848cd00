// The live wizard dialog: a loaded design turned into a top-level window with a
// native control per component. `TWinForm` and its `TWinComponent`s implement the
// component interface of the model (Components.h, ControlState.h), so the dialog
// rules and the control bindings run on them unchanged: published properties that
// a control shows (texts, check marks, selections, positions, enabled and visible
// states, geometry) are read from and written to the window; everything else stays
// in the model form the design was read into.
//
// Windows are created when the dialog is first prepared (Realize), not when the
// design is loaded, so a silent run never creates one. Notifications of the
// controls (WM_COMMAND, WM_NOTIFY, scroll messages) reach the form, also through
// container controls, and become the events the bindings attached handlers to
// ("OnClick", "OnChange", ...); the form hands them to its event sink.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/Components.h"
#include "dialogs/ControlState.h"
#include "dialogs/DialogBindings.h"
#include "dialogs/EditMask.h"
#include "dialogs/win32/FolderControls.h"

namespace tarn {

class TWinForm;

class TWinComponent : public TComponent, public TControlState {
 public:
  TWinComponent(TModelComponent& model, TWinForm& form) : m_(model), form_(form) {}

  std::string ClassName() const override { return m_.ClassName(); }
  bool InheritsFrom(std::string_view c) const override { return m_.InheritsFrom(c); }
  std::string Name() const override { return m_.Name(); }
  bool HasProperty(std::string_view n) const override { return m_.HasProperty(n); }
  std::optional<std::string> GetProp(std::string_view name) const override;
  bool SetProp(std::string_view name, std::string_view text) override;
  std::optional<std::vector<std::string>> GetStrings(std::string_view name) const override;
  bool SetStrings(std::string_view name, const std::vector<std::string>& lines) override;
  TControlState* State() override { return m_.State() ? this : nullptr; }
  uintptr_t WindowHandle() const override { return reinterpret_cast<uintptr_t>(hwnd_); }

  void AttachHandler(std::string_view event, std::string_view handler) override { m_.AttachHandler(event, handler); }
  void DetachHandlers() override { m_.DetachHandlers(); }
  std::string AttachedHandler(std::string_view event) const override { return m_.AttachedHandler(event); }
  bool ParentIsForm() const override { return m_.ParentIsForm(); }
  bool ItemSelected(size_t i) const override;
  void SetItemSelected(size_t i, bool on) override;
  bool ItemChecked(size_t i) const override;
  void SetItemChecked(size_t i, bool on) override;
  size_t NodeCount() const override { return nodes_.size(); }
  std::string NodeText(size_t i) const override;
  void SetNodeText(size_t i, std::string_view text) override;
  int NodeParent(size_t i) const override;
  int SelectedNode() const override;
  void SelectNode(int i) override;
  void ExpandAllNodes() override;
  void ClearNodes() override;
  int AppendNode(std::string_view text, int parent) override;
  int NodeData(size_t i) const override { return m_.NodeData(i); }
  void SetNodeData(size_t i, int data) override;
  int NodePicture(size_t i) const override;
  void SetNodePicture(size_t i, int picture) override;
  int SelLength() const override;
  std::optional<TScrollFacts> VerticalScroll() const override;

  TModelComponent& Model() const { return m_; }
  HWND Window() const { return hwnd_; }
  // The window children of this component are created in (itself for containers).
  HWND ClientWindow() const { return client_ ? client_ : hwnd_; }
  // Creates the control's window under `parent` (called in component order).
  void Create(HWND parent);
  // The node index of a tree item, or -1.
  int NodeOf(HTREEITEM item) const;
  bool IsTree() const;
  bool IsCheckList() const;
  bool IsListBox() const;
  bool IsCombo() const;
  bool IsTextWindow() const;

 private:
  void ApplyToWindow(std::string_view name);
  void FillItems();
  void FillTree();
  TModelComponent& m_;
  TWinForm& form_;
  HWND hwnd_ = nullptr;
  HWND client_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH brush_ = nullptr;  // a container's own background colour
  HBITMAP picture_ = nullptr;  // an image's picture
  std::unique_ptr<TMaskEdit> mask_;  // a mask edit's mask (typing, display text, value)
  std::unique_ptr<TFolderControl> folder_;  // files, folders and drives of the folder classes
  std::optional<TFolderKind> FolderKind() const;
  static LRESULT CALLBACK MaskProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self);
  static LRESULT CALLBACK TreeInputProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self);
  void RaiseTreeMouseUp(POINT client);
  void ShowMask(size_t caret);
  void DrawGlyphButton(const DRAWITEMSTRUCT& di);
  std::vector<HTREEITEM> nodes_;
  std::vector<int> nodeParents_;
  friend class TWinForm;
};

class TWinForm : public TForm {
 public:
  explicit TWinForm(std::unique_ptr<TModelForm> model);
  ~TWinForm() override;

  std::string ClassName() const override { return model_->ClassName(); }
  bool InheritsFrom(std::string_view c) const override { return model_->InheritsFrom(c); }
  std::string Name() const override { return model_->Name(); }
  bool HasProperty(std::string_view n) const override { return model_->HasProperty(n); }
  std::optional<std::string> GetProp(std::string_view name) const override;
  bool SetProp(std::string_view name, std::string_view text) override;
  std::optional<std::vector<std::string>> GetStrings(std::string_view n) const override { return model_->GetStrings(n); }
  bool SetStrings(std::string_view n, const std::vector<std::string>& l) override { return model_->SetStrings(n, l); }
  uintptr_t WindowHandle() const override { return reinterpret_cast<uintptr_t>(hwnd_); }

  size_t ComponentCount() const override { return comps_.size(); }
  TComponent* ComponentAt(size_t i) const override { return i < comps_.size() ? comps_[i].get() : nullptr; }
  const std::vector<std::string>& Rules() const override { return model_->Rules(); }
  void SetRules(std::vector<std::string> rules) override { model_->SetRules(std::move(rules)); }

  // Creates the window and its controls once; later calls do nothing.
  void Realize();
  HWND Window() const { return hwnd_; }
  TModelForm& Model() const { return *model_; }
  TDialogState& DialogState() { return state_; }
  // Events of the controls: (component, event property such as "OnClick", details).
  using EventSink = std::function<void(TWinComponent&, std::string_view event, const TEventArgs&)>;
  void SetEventSink(EventSink sink) { sink_ = std::move(sink); }
  // The progress tick: called once a second (its timer stopped meanwhile) from the
  // window's creation to its destruction.
  void SetTickSink(std::function<void()> tick) { tick_ = std::move(tick); }
  // Handles a notification forwarded by a container or received by the form.
  bool HandleNotification(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
  TWinComponent* ComponentOf(HWND w) const;
  HFONT FormFont() const { return font_; }
  // The background under a control: its nearest container's colour, else the form's.
  HBRUSH BackgroundOf(const TWinComponent& c) const;
  // The watched memo or rich edit scrolled: read-to-end is checked by the sink.
  void Raise(TWinComponent& c, std::string_view event, const TEventArgs& args = {});

 private:
  static LRESULT CALLBACK FormProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  std::unique_ptr<TModelForm> model_;
  std::vector<std::unique_ptr<TWinComponent>> comps_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH background_ = nullptr;
  TDialogState state_;
  EventSink sink_;
  std::function<void()> tick_;
  bool raising_ = false;
  friend class TWinComponent;
};

// The registry's form factory of the live dialogs.
std::unique_ptr<TForm> BuildWinForm(const TDesignComponent& root);

// A Delphi colour value ("clBtnFace", "$00FF8000", decimal) as a COLORREF.
COLORREF ColorOf(std::string_view text, COLORREF fallback);

}  // namespace tarn
