// The component table as the feature tree and the component list of the
// dialogs see it (dialogs/FeatureTree.h): the installer's table, addressed by
// definition order.
#pragma once
#include "dialogs/FeatureTree.h"
#include "installer/ComponentTable.h"

namespace tarn {

class TTableChoices : public IComponentChoices {
 public:
  explicit TTableChoices(TComponentTable& table) : table_(table) {}
  size_t Count() const override { return table_.Names().size(); }
  std::string Name(size_t index) const override { return index < Count() ? table_.Names()[index] : std::string(); }
  std::string StateEntry(size_t index) const override {
    return index < table_.States().size() ? table_.States()[index] : std::string();
  }
  void SetSelected(size_t index, bool selected) override {
    if (index < Count()) table_.SetStateText(index, selected ? "TRUE" : "FALSE");
  }
  bool IsDeleted(std::string_view name) const override { return table_.IsDeleted(name); }
  bool IsHidden(std::string_view name) const override { return table_.IsHidden(name); }
  bool IsFixed(std::string_view name) const override { return table_.IsFixed(name); }
  bool IsHiddenInTree(std::string_view name) const override { return table_.IsHiddenInTree(name); }
  bool IsFixedInTree(std::string_view name) const override { return table_.IsFixedInTree(name); }

 private:
  TComponentTable& table_;
};

}  // namespace tarn
