// dump SETUP.EXE: prints the stub data appended to a setup program as a readable
// setup project (the inverse of pack). Lines with fewer parameters than their
// command needs are reported on standard error (the engine would read the next
// line's id in their place).
// dump --commands: prints the command catalog, a reference card of every command.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "SetupProject.h"
#include "ToolFiles.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "script/StubData.h"

namespace {

void PrintCatalog(const tarn::TCommandTable& catalog) {
  for (const tarn::TCommandInfo* e : catalog.Entries()) {
    const tarn::TCommandDescriptor& d = e->descriptor;
    std::string count = d.parameters < 0 ? "any number of parameters"
                                         : std::to_string(d.parameters) + " parameter" + (d.parameters == 1 ? "" : "s");
    std::string notes;
    if (d.packageBound) notes += ", package-bound";
    if (d.loop) notes += ", carried out by the loop";
    if (d.planned) notes += ", still to come";
    if (!d.results.empty()) {
      notes += ", results in";
      for (int r : d.results) notes += " " + std::to_string(r);
    }
    std::cout << d.name << " (" << count << notes << ")\n    " << d.meaning << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dump SETUP.EXE | dump --commands\n");
    return 2;
  }
  tarn::TCommandTable catalog;
  tarn::DescribeAllCommands(catalog);
  if (std::strcmp(argv[1], "--commands") == 0) {
    PrintCatalog(catalog);
    return 0;
  }
  try {
    std::string image = tarn::ReadInputFile(argv[1], "a setup");
    auto size = tarn::ComputeStubSize(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    if (!size) {
      std::fprintf(stderr, "dump: %s is not a program image\n", argv[1]);
      return 1;
    }
    if (*size >= image.size()) {
      std::fprintf(stderr, "dump: %s carries no stub data\n", argv[1]);
      return 1;
    }
    tarn::TStubData stub = tarn::ParseStubData(std::string_view(image).substr(*size));
    tarn::SetupProject project = tarn::ProjectFromStub(stub);
    std::cout << tarn::FormatProject(project);
    for (size_t i = 0; i < project.Lines.size(); ++i) {
      const tarn::ScriptLine& l = project.Lines[i];
      const tarn::TCommandInfo* info = catalog.Find(l.Command);
      if (!info || info->descriptor.parameters < 0 || l.Flag == "C" || stub.PluginList.IndexOf(l.Command) >= 0)
        continue;
      if (l.Params.size() < static_cast<size_t>(info->descriptor.parameters))
        std::fprintf(stderr, "dump: script line %zu: \"%s\" needs %d parameters, the line has %zu\n", i + 1,
                     l.Command.c_str(), info->descriptor.parameters, l.Params.size());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dump: %s\n", e.what());
    return 1;
  }
  return 0;
}
