// Text files through the C library (the default), the installed implementations,
// and the line reader. Portable.
#include "platform/TextFiles.h"

#include <cstdio>
#include <filesystem>

#include "common/Strings.h"
#include "platform/Platform.h"

namespace tarn {

// A mapper that changed the length would shift every position computed on the
// mapped text; such a result falls back to the ASCII mapping.
std::string LocaleUpperCase(std::string_view text) {
  const TCaseMapper& m = Platform().upper;
  if (m) {
    std::string r = m(text);
    if (r.size() == text.size()) return r;
  }
  return UpperCase(text);
}

std::string LocaleLowerCase(std::string_view text) {
  const TCaseMapper& m = Platform().lower;
  if (m) {
    std::string r = m(text);
    if (r.size() == text.size()) return r;
  }
  return LowerCase(text);
}

// ---- text files through the C library (native builds) ---------------------------------------

namespace {

class TStdFileReader : public ITextFileReader {
 public:
  explicit TStdFileReader(std::FILE* f) : f_(f) {}
  ~TStdFileReader() override { std::fclose(f_); }
  size_t Read(char* buffer, size_t size) override { return std::fread(buffer, 1, size, f_); }

 private:
  std::FILE* f_;
};

class TStdTextFiles : public ITextFileSystem {
 public:
  std::unique_ptr<ITextFileReader> OpenRead(const std::string& path) override {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    return f ? std::make_unique<TStdFileReader>(f) : nullptr;
  }

  TLoad Load(const std::string& path, std::string* data) override {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return TLoad::Missing;
    if (ec || std::filesystem::is_directory(status)) return TLoad::Unreadable;
    auto reader = OpenRead(path);
    if (!reader) return TLoad::Unreadable;
    data->clear();
    char buf[65536];
    while (size_t n = reader->Read(buf, sizeof buf)) data->append(buf, n);
    return TLoad::Loaded;
  }

  bool Replace(const std::string& path, const std::string& data) override {
    std::string tmp = path + ".tarn-new";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
      // std::filesystem::rename replaces an existing file on every platform
      // (the C library's rename does not on Windows).
      std::error_code ec;
      std::filesystem::rename(tmp, path, ec);
      ok = !ec;
    }
    if (!ok) std::remove(tmp.c_str());
    return ok;
  }
};

}  // namespace

ITextFileSystem& TextFileSystem() {
  static TStdTextFiles stdFiles;
  ITextFileSystem* f = Platform().files;
  return f ? *f : stdFiles;
}

TLineReader::TLineReader(std::unique_ptr<ITextFileReader> file) : file_(std::move(file)) {}

bool TLineReader::Fill() {
  if (pos_ < buffer_.size()) return true;
  if (end_) return false;
  buffer_.resize(65536);
  size_t n = file_->Read(buffer_.data(), buffer_.size());
  buffer_.resize(n);
  pos_ = 0;
  if (n == 0) end_ = true;
  return n > 0;
}

bool TLineReader::AtEnd() { return !Fill(); }

std::string TLineReader::ReadLine() {
  std::string line;
  while (Fill()) {
    size_t stop = buffer_.find_first_of("\r\n", pos_);
    if (stop == std::string::npos) {
      line.append(buffer_, pos_, std::string::npos);
      pos_ = buffer_.size();
      continue;
    }
    line.append(buffer_, pos_, stop - pos_);
    char c = buffer_[stop];
    pos_ = stop + 1;
    if (c == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
    return line;
  }
  return line;
}

}  // namespace tarn
