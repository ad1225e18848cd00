// formc: the form-design compiler of the authoring side.
//   formc compile FORM.txt OUT.dfm   text form -> resource header + binary stream
//   formc dump IN.dfm                binary design (with or without header) -> text form on stdout
// Exit codes: 0 done, 1 the input is not a valid design or text, 2 usage or file error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "FormText.h"

namespace {

bool ReadAll(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return !f.bad();
}

int Usage() {
  std::cerr << "usage: formc compile FORM.txt OUT.dfm\n       formc dump IN.dfm\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string cmd = argv[1];
  std::string in;
  if ((cmd == "compile" && argc == 4) || (cmd == "dump" && argc == 3)) {
    if (!ReadAll(argv[2], in)) {
      std::cerr << "formc: cannot read " << argv[2] << "\n";
      return 2;
    }
  } else {
    return Usage();
  }
  try {
    if (cmd == "compile") {
      std::string bin = tarn::WriteDesignResource(tarn::ParseFormText(in));
      std::ofstream o(argv[3], std::ios::binary | std::ios::trunc);
      if (!o.write(bin.data(), static_cast<std::streamsize>(bin.size())) || !o.flush()) {
        std::cerr << "formc: cannot write " << argv[3] << "\n";
        return 2;
      }
    } else {
      std::string text = tarn::PrintFormText(tarn::ReadDesignFile(in).root);
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (std::fflush(stdout) != 0) return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "formc: " << argv[2] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
