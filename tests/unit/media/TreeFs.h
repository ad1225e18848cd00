// File-system operations of the media subsystem over a real temporary tree
// (std::filesystem), with every move recorded and moves of chosen files refused.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "media/MediaTree.h"

namespace tarn::testing {

namespace fs = std::filesystem;

// Makes every backslash a forward slash so std::filesystem accepts engine-style paths on any host.
// Forward slashes already present are kept, so a mixed path such as "root\data/BLK" also comes out
// uniform.
inline std::string Native(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// A fresh folder per test under the system temp folder, removed again on destruction. Ops gives
// the code under test callbacks bound to the real files, while moves and copies record what those
// callbacks did.
struct TTree {
  fs::path root;
  std::vector<std::string> moves;        // sources, in order (file names)
  std::set<std::string> refuseMoves;     // file names whose move fails
  // Counts successful copyFile calls only; a failed copy leaves it unchanged.
  int copies = 0;

  TTree() {
    // The folder name joins the run's random seed with the current test's name, so tests with
    // different names get separate folders. current_test_info is only set while a gtest test runs,
    // so a TTree is built inside a test.
    root = fs::temp_directory_path() / ("tarn-media-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Anything left by an earlier run under the same name is cleared before the tree is created.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TTree() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(root, ec);
  }
  // Engine-style path (backslashes) of `rel` below the root; folders end with "\".
  std::string P(const std::string& rel) const {
    // The root's own separators are converted too. Example: root "/tmp/r" and rel "data/BLK.7zip"
    // give "\tmp\r\data\BLK.7zip", which Native turns back into "/tmp/r/data/BLK.7zip".
    std::string r = root.string() + "\\" + rel;
    std::replace(r.begin(), r.end(), '/', '\\');
    return r;
  }
  void Write(const std::string& rel, const std::string& text = "x") const {
    fs::path p = Native(P(rel));
    // Parent folders come first, so a nested rel such as "work/BLK/sub/b.txt" is written in one
    // call.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  bool Has(const std::string& rel) const { return fs::exists(Native(P(rel))); }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Native(P(rel)), std::ios::binary);
    // A missing file gives an empty string, because the stream fails at once.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every callback converts its path with Native before touching disk. moveFile and copyFile
  // capture this, so the TTree must outlive the returned TMediaFs.
  TMediaFs Ops() {
    TMediaFs o;
    o.list = [](const std::string& folder, std::vector<std::string>* folders, std::vector<std::string>* files) {
      std::error_code ec;
      // A missing or unreadable folder is swallowed through ec and adds nothing to either vector.
      for (auto& e : fs::directory_iterator(Native(folder), ec))
        (e.is_directory() ? folders : files)->push_back(e.path().filename().string());
      // Sorting by name gives callers the same order on every file system.
      std::sort(folders->begin(), folders->end());
      std::sort(files->begin(), files->end());
    };
    o.fileExists = [](const std::string& p) { return fs::is_regular_file(Native(p)); };
    o.folderExists = [](const std::string& p) { return fs::is_directory(Native(p)); };
    o.fileSize = [](const std::string& p) -> int64_t {
      std::error_code ec;
      auto n = fs::file_size(Native(p), ec);
      // A missing file reports -1 instead of throwing.
      return ec ? -1 : static_cast<int64_t>(n);
    };
    o.createFolders = [](const std::string& p) {
      std::error_code ec;
      fs::create_directories(Native(p), ec);
      // Success is judged by the folder existing afterwards, so a folder that was already there
      // also counts.
      return fs::is_directory(Native(p));
    };
    o.moveFile = [this](const std::string& a, const std::string& b) {
      std::string name = fs::path(Native(a)).filename().string();
      // The refusal check uses only the file name, so refusing "a.txt" refuses it from any folder.
      // An existing target is refused, so a caller that replaces files must delete the target
      // first.
      if (refuseMoves.count(name) || fs::exists(Native(b)) || !fs::is_regular_file(Native(a))) return false;
      std::error_code ec;
      fs::rename(Native(a), Native(b), ec);
      // Only successful renames are recorded, in the order the tests compare.
      if (!ec) moves.push_back(name);
      return !ec;
    };
    o.copyFile = [this](const std::string& a, const std::string& b, bool overwrite) {
      std::error_code ec;
      fs::copy_file(Native(a), Native(b), overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
      if (!ec) ++copies;
      return !ec;
    };
    o.deleteFile = [](const std::string& p) {
      std::error_code ec;
      // A missing path is skipped, and no result is reported either way.
      if (fs::is_regular_file(Native(p))) fs::remove(Native(p), ec);
    };
    o.removeFolder = [](const std::string& p) {
      std::error_code ec;
      // fs::remove fails on a folder that still has entries, so only empty folders go.
      return fs::is_directory(Native(p)) && fs::remove(Native(p), ec);
    };
    // True when the file could be opened; an existing file is truncated to empty.
    o.createEmptyFile = [](const std::string& p) { return static_cast<bool>(std::ofstream(Native(p))); };
    o.compress = [](const std::string&, bool) {};
    return o;
  }
};

}  // namespace tarn::testing
