// pack PROJECT OUTDIR: builds a setup folder from a readable setup project:
//   OUTDIR/<output>.exe   the engine with the stub data appended
//   OUTDIR/<output>.res   the support archive (7z, made with 7zz)
//   OUTDIR/<output>.msi   the package (copied, or built from .wxs with wixl)
//   OUTDIR/data/          a package built from .wxs: its files by source path and a copy of it
//   OUTDIR/<output>.msp   a patch package, when the project names one
//   OUTDIR/oru.lib        the archive library (with the language file appended)
//   OUTDIR/web/NAME.7zip  the web media blocks of a web build (made with 7zz; SHA-256
//                         pinned in the stub data as compiler variable VOXLSHA256_NAME)
// Options: --engine FILE, --oru FILE (default: the build/win32 tree), --formc FILE,
// --no-check (skip the script check that the engine runs before every start; a
// script that fails it is refused, since the engine would only exit with 314).
// Refused before OUTDIR is touched: a project without package or patch, a copy
// source that holds OUTDIR (it would be copied into itself), a folder given where
// a file is expected (or a file where a folder is), and a form design that the
// engine's reader would refuse (text forms are checked by formc).

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "launcher/Composition.h"
#include "media/MediaRules.h"
#include "FormText.h"
#include "PackageSources.h"
#include "SetupProject.h"
#include "ToolFiles.h"
#include "script/StubData.h"
#include "script/mscriptexec.h"
#include "variables/VariableManager.h"

namespace fs = std::filesystem;
using tarn::ProjectError;

namespace {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The canonical form of a path that need not exist, without a trailing separator.
fs::path Canonical(const fs::path& p) {
  fs::path c = fs::weakly_canonical(p).lexically_normal();
  if (c.filename().empty() && c != c.root_path()) c = c.parent_path();
  return c;
}

// Whether `inner` is `outer` or lies inside it (canonical paths).
bool Within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

// A copy source holding the output folder would be copied into itself, deeper
// on every pass, until paths grow too long.
void CheckCopySources(const tarn::SetupProject& p, const fs::path& projectDir, const fs::path& out) {
  fs::path target = Canonical(out);
  for (const auto& c : p.Copies) {
    fs::path src = Canonical(projectDir / c.Path);
    if (Within(target, src))
      throw ProjectError(c.SourceLine, "copy source \"" + c.Path + "\" " +
                                           (src == target ? "is" : "contains") + " the output folder " +
                                           target.string() + " (it would be copied into itself)");
  }
}

// Runs a program (no shell) in `cwd`; throws with its name when it fails.
void Run(const std::vector<std::string>& args, const fs::path& cwd) {
  try {
    tarn::RunTool(args, cwd);
  } catch (const std::runtime_error& e) {
    throw Failure(e.what());
  }
}

fs::path SelfDir() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : p.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  tarn::ComposeCommands();  // the script check reads the command catalog
  std::vector<std::string> pos;
  fs::path engine = fs::path(TARN_DEFAULT_WIN32_TREE) / "engine.exe";
  fs::path oru = fs::path(TARN_DEFAULT_WIN32_TREE) / "oru.lib";
  fs::path formc = SelfDir().parent_path() / "formc" / "formc";
  bool check = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--engine" || a == "--oru" || a == "--formc") && i + 1 < argc) {
      (a == "--engine" ? engine : a == "--oru" ? oru : formc) = argv[++i];
    } else if (a == "--no-check") {
      check = false;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "pack: unknown option %s\n", a.c_str());
      return 2;
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() != 2) {
    std::fprintf(stderr, "usage: pack PROJECT OUTDIR [--engine FILE] [--oru FILE] [--formc FILE] [--no-check]\n");
    return 2;
  }
  fs::path projectPath = fs::absolute(pos[0]);
  fs::path projectDir = projectPath.parent_path();
  fs::path out = fs::absolute(pos[1]);
  fs::path staging;
  try {
    tarn::ExpectNoFile(out);
    tarn::SetupProject p = tarn::ParseProject(tarn::ReadInputFile(projectPath, "a setup project"));
    tarn::CheckAuthoringInputs(p);
    tarn::CheckParameterCounts(p);
    tarn::CompleteProject(p);
    std::string stub = tarn::WriteStubData(p);
    if (check) {
      tarn::TVariableManager store(false);
      tarn::TCheckResult r = tarn::CheckScript(tarn::ParseStubData(stub), store, nullptr);
      if (!r.Ok()) {
        if (r.Result == tarn::kUnbalancedBlocks)
          throw ProjectError(0, "script check: " + r.Message);
        size_t line = static_cast<size_t>(r.Result);
        throw ProjectError(p.Lines[line].SourceLine,
                           "script line " + std::to_string(line + 1) + ": " + r.Message);
      }
    }
    CheckCopySources(p, projectDir, out);
    auto in = [&](const std::string& rel) { return projectDir / rel; };

    // Everything is read and checked before OUTDIR is touched.
    std::string image = tarn::ReadInputFile(engine, "an engine image");
    auto size = tarn::ComputeStubSize(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    if (!size || *size != image.size())
      throw Failure(engine.string() + " is not a bare engine image (trailing data or not a program)");
    // The archive library, with the language file behind its image.
    std::string lib = tarn::ReadInputFile(oru, "an archive library");
    if (!p.LanguageFile.empty()) lib += tarn::ReadInputFile(in(p.LanguageFile), "a language file");
    if (!p.Package.empty()) tarn::ExpectNoFolder(in(p.Package), "a package");
    if (!p.Patch.empty()) tarn::ExpectNoFolder(in(p.Patch), "a patch");

    // The content of the support archive: the support folder plus compiled form designs.
    char tmpl[] = "/tmp/tarn-pack-XXXXXX";
    if (!mkdtemp(tmpl)) throw Failure("cannot create a staging folder");
    staging = tmpl;
    if (!p.Support.empty()) {
      tarn::ExpectNoFile(in(p.Support));
      if (!fs::is_directory(in(p.Support))) throw Failure("support folder not found: " + in(p.Support).string());
      fs::copy(in(p.Support), staging, fs::copy_options::recursive);
    }
    for (const auto& form : p.Forms) {
      fs::path src = in(form);
      fs::path dst = staging / src.filename().replace_extension(".dfm");
      if (src.extension() == ".dfm") {
        std::string design = tarn::ReadInputFile(src, "a form design");
        try {
          tarn::CheckDesignFile(design);
        } catch (const tarn::FormTextError& e) {
          throw Failure(src.string() + ": " + e.what());
        }
        tarn::WriteOutputFile(dst, design, "a form design");
      } else {
        tarn::ExpectNoFolder(formc, "the formc program");
        Run({formc.string(), "compile", src.string(), dst.string()}, projectDir);
      }
      // Every design has its rules file beside it: NAME.oruf next to the form, or none.
      fs::path rules = fs::path(src).replace_extension(".oruf");
      fs::path rulesDst = dst.string() + ".oruf";
      if (fs::exists(rules))
        tarn::WriteOutputFile(rulesDst, tarn::ReadInputFile(rules, "a rules file"), "a rules file");
      else if (!fs::exists(rulesDst))
        tarn::WriteOutputFile(rulesDst, std::string(), "a rules file");
    }

    // The web media blocks: built before the stub data, which pins their digests.
    std::vector<fs::path> blockArchives;
    if (!p.WebBlocks.empty()) {
      if (p.BuildMode != "2") throw ProjectError(p.WebBlocks[0].SourceLine, "web blocks need buildmode: 2");
      fs::path blockStage = staging / ".." / (staging.filename().string() + "-blocks");
      fs::create_directories(blockStage);
      for (const auto& b : p.WebBlocks) {
        fs::path src = in(b.Folder);
        tarn::ExpectNoFile(src);
        if (!fs::is_directory(src)) throw ProjectError(b.SourceLine, "web block folder not found: " + src.string());
        fs::path archive = blockStage / (b.Name + ".7zip");
        fs::remove_all(blockStage / b.Name);
        fs::copy(src, blockStage / b.Name, fs::copy_options::recursive);
        std::vector<std::string> args = {"7zz", "a", "-t7z", "-bd", "-bso0", "-bsp0"};
        if (!b.Password.empty()) {
          args.push_back("-p" + b.Password);
          args.push_back("-mhe=on");
        }
        args.push_back(archive.string());
        args.push_back(b.Name);
        Run(args, blockStage);
        p.CompilerVars.emplace_back(tarn::DigestVariableName(b.Name), tarn::Sha256OfFile(archive.string()));
        if (!b.Password.empty()) p.WebPasswords.emplace_back(b.Name, tarn::ScramblePassword(b.Password));
        blockArchives.push_back(archive);
      }
      stub = tarn::WriteStubData(p);
    }

    // The setup folder.
    fs::create_directories(out);
    if (!blockArchives.empty()) {
      fs::create_directories(out / "web");
      for (const auto& a : blockArchives) fs::copy_file(a, out / "web" / a.filename(), fs::copy_options::overwrite_existing);
      fs::remove_all(blockArchives[0].parent_path());
    }
    tarn::WriteOutputFile(out / (p.Output + ".exe"), image + stub, "a setup program");
    fs::path res = out / (p.Output + ".res");
    fs::remove(res);
    Run({"7zz", "a", "-t7z", "-bd", "-bso0", "-bsp0", res.string(), "*"}, staging);
    if (!p.Package.empty()) {
      fs::path pkg = in(p.Package);
      fs::path msi = out / (p.Output + ".msi");
      if (pkg.extension() == ".wxs") {
        Run({"wixl", "-o", msi.string(), pkg.filename().string()}, pkg.parent_path());
        if (!p.PackageCode.empty())
          Run({"msibuild", msi.string(), "-s", p.Title, p.Company, "Intel;1033", p.PackageCode}, projectDir);
        // The engine installs from uncompressed sources in data\ (see PackageSources.h).
        try {
          tarn::SetComponentConditions(msi, p.ComponentConditions);
          tarn::AddSourceDirAction(msi);
          tarn::LayOutSources(msi, out / "data", msi.filename().string());
        } catch (const std::runtime_error& e) {
          throw Failure(e.what());
        }
      } else {
        fs::copy_file(pkg, msi, fs::copy_options::overwrite_existing);
      }
    }
    if (!p.Patch.empty()) fs::copy_file(in(p.Patch), out / (p.Output + ".msp"), fs::copy_options::overwrite_existing);
    tarn::WriteOutputFile(out / "oru.lib", lib, "an archive library");
    for (const auto& c : p.Copies)
      fs::copy(in(c.Path), out / fs::path(c.Path).filename(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  } catch (const ProjectError& e) {
    std::fprintf(stderr, "%s:%s\n", projectPath.c_str(), (std::string(" ") + e.what()).c_str());
    if (!staging.empty()) fs::remove_all(staging);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pack: %s\n", e.what());
    if (!staging.empty()) fs::remove_all(staging);
    return 1;
  }
  fs::remove_all(staging);
  return 0;
}
