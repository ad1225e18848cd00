// dump SETUP.EXE: prints the stub data appended to a setup program as a readable
// setup project (the inverse of pack).
#include <cstdio>
#include <iostream>

#include "SetupProject.h"
#include "ToolFiles.h"
#include "script/StubData.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dump SETUP.EXE\n");
    return 2;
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
    std::cout << tarn::FormatProject(tarn::ProjectFromStub(stub));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dump: %s\n", e.what());
    return 1;
  }
  return 0;
}
