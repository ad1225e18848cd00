// A plain dialog host: the cancel question, file tests and memo documents through
// the system, no folder browser, no component facts. The live wizard's full host
// replaces it.
#pragma once
#include "dialogs/DialogHost.h"

namespace tarn {

class TBasicDialogHost : public IDialogHost {
 public:
  bool ConfirmCancel(TForm& owner, const std::string& question, const std::string& caption) override;
  std::optional<std::string> BrowseForFolder(TForm&) override { return std::nullopt; }
  bool FileExists(const std::string& path) const override;
  bool DirectoryExists(const std::string& path) const override;
  std::optional<int64_t> FreeBytes(const std::string&) const override { return std::nullopt; }
  bool LoadDocument(TComponent& control, const std::string& path) override;
  void ShowHtml(TComponent& viewer, const std::string& html) override;
  void UnloadMovie(TComponent&) override {}
  void FocusControl(TComponent& control) override;
  std::optional<std::string> ComponentDescription(const std::string&) const override { return std::nullopt; }
  std::optional<int64_t> ComponentSize(const std::string&) const override { return std::nullopt; }
  std::optional<int64_t> SpaceRequired() const override { return std::nullopt; }
  void FillFeatureTree(TComponent&) override {}
  void FillComponentList(TComponent&) override {}
  void TakeComponentChecks(TComponent&) override {}
  void FeatureMenu(TComponent&) override {}
};

}  // namespace tarn
