// Control state that the published properties do not carry: which handlers
// preparation attached, the multi-selection and check marks of list boxes, the
// nodes of a tree view, the selected text of an edit, the vertical scroll bar of
// a memo. Both the model components and the live Win32 controls implement it
// (TComponent::State()), so the control bindings run unchanged on either.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// A vertical scroll bar as the system reports it: the range's end, the
// position and the page (units the control shows at once). A text that fits
// without scrolling has a page at least as large as the range.
struct TScrollFacts {
  int max = 0;
  int pos = 0;
  int page = 0;
};

// The read-to-end condition of a watched memo or rich edit: the distance
// between the range's end and the position is negative or not larger than the
// page. True for a text that fits without scrolling.
inline bool ShowsTextEnd(const TScrollFacts& s) {
  long long distance = static_cast<long long>(s.max) - s.pos;
  return distance < 0 || distance <= s.page;
}

class TControlState {
 public:
  virtual ~TControlState() = default;

  // Event handlers: (event property such as "OnClick", handler name such as
  // "Button1Click"). Attaching an event again replaces its handler; detaching
  // removes every handler attached this way.
  virtual void AttachHandler(std::string_view event, std::string_view handler) = 0;
  virtual void DetachHandlers() = 0;
  // The handler attached to `event`, or empty.
  virtual std::string AttachedHandler(std::string_view event) const = 0;

  // True when the control's parent is the form itself (auto-advance looks at
  // the form's direct children only).
  virtual bool ParentIsForm() const = 0;

  // List boxes with MultiSelect: whether item i is selected. Check list boxes:
  // whether item i carries a check mark. Out-of-range items read false and
  // ignore writes.
  virtual bool ItemSelected(size_t i) const = 0;
  virtual void SetItemSelected(size_t i, bool on) = 0;
  virtual bool ItemChecked(size_t i) const = 0;
  virtual void SetItemChecked(size_t i, bool on) = 0;

  // Tree views: the nodes in the order they were made (a design's nodes in
  // display order), each with the index of its parent node (-1 for a top-level
  // node); the selected node or -1.
  virtual size_t NodeCount() const = 0;
  virtual std::string NodeText(size_t i) const = 0;
  virtual void SetNodeText(size_t i, std::string_view text) = 0;
  virtual int NodeParent(size_t i) const = 0;
  virtual int SelectedNode() const = 0;
  virtual void SelectNode(int i) = 0;
  virtual void ExpandAllNodes() = 0;
  // Trees the engine builds (the feature tree): every node removed; a node
  // appended at the end of its parent's children (-1: a top-level node) under
  // the next index, so a node's parent always has a smaller index. Each node
  // carries a number as data (0 when none was set) and a picture of the tree's
  // image list (its image and selected image; 0 when none was set).
  virtual void ClearNodes() = 0;
  virtual int AppendNode(std::string_view text, int parent) = 0;
  virtual int NodeData(size_t i) const = 0;
  virtual void SetNodeData(size_t i, int data) = 0;
  virtual int NodePicture(size_t i) const = 0;
  virtual void SetNodePicture(size_t i, int picture) = 0;

  // Edits and mask edits: the length of the selected text.
  virtual int SelLength() const = 0;

  // Memos and rich edits: the vertical scroll bar; nullopt when it cannot be read.
  virtual std::optional<TScrollFacts> VerticalScroll() const = 0;
};

}  // namespace tarn
