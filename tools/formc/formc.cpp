// formc: the form-design compiler of the authoring side.
//   formc compile FORM.txt OUT.dfm   text form -> resource header + binary stream
//   formc dump IN.dfm                binary design (with or without header) -> text form on stdout
// A compiled design passes the engine's own reader and limits (CheckDesignFile).
// Exit codes: 0 done, 1 the input is not a valid design or text, 2 usage or file error.
#include <cstdio>
#include <iostream>
#include <string>

#include "FormText.h"
#include "ToolFiles.h"

namespace {

int Usage() {
  std::cerr << "usage: formc compile FORM.txt OUT.dfm\n       formc dump IN.dfm\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string cmd = argv[1];
  bool compile = cmd == "compile" && argc == 4;
  if (!compile && !(cmd == "dump" && argc == 3)) return Usage();
  std::string in;
  try {
    in = tarn::ReadInputFile(argv[2], compile ? "a form text" : "a form design");
  } catch (const tarn::ToolFileError& e) {
    std::cerr << "formc: " << e.what() << "\n";
    return 2;
  }
  std::string out;
  try {
    if (compile)
      out = tarn::CompileFormText(in);
    else
      out = tarn::PrintFormText(tarn::ReadDesignFile(in).root);
  } catch (const std::exception& e) {
    std::cerr << "formc: " << argv[2] << ": " << e.what() << "\n";
    return 1;
  }
  try {
    if (compile) {
      tarn::WriteOutputFile(argv[3], out, "a form design");
    } else {
      std::fwrite(out.data(), 1, out.size(), stdout);
      if (std::fflush(stdout) != 0) return 2;
    }
  } catch (const tarn::ToolFileError& e) {
    std::cerr << "formc: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
