// Test helpers for the codec tests: sample data, and single-folder 7z archives
// made by the installed 7zz, cut down to the coders and the packed stream.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Codecs.h"

namespace oru_test {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, not an error.
inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Open and write failures are not reported.
inline void WriteFileBytes(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Mixed sample data: word-like text with repeats, runs and some noise.
inline Bytes SampleData(size_t size, uint32_t seed) {
  // The output depends only on seed. About 70% of picks add a word and 10% add a run of up to 299
  // copies of one byte. Another 10% copy up to 199 bytes from within the last 1000 bytes; until
  // 1000 bytes exist, these picks add noise instead. The rest add up to 39 random bytes, and the
  // final piece is cut off by resize.
  static const char* const kWords[] = {"setup", "archive", "folder", "the ", "of ", "value", "\r\n",
                                       "Program Files", "install", "registry", "key=", "0123456789",
                                       "    ", "struct", "return ", ";", "{", "}\n"};
  Bytes out;
  out.reserve(size);
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&] { x = x * 1103515245u + 12345u; return x >> 8; };
  while (out.size() < size) {
    uint32_t r = next() % 100;
    if (r < 70) {
      const char* w = kWords[next() % (sizeof(kWords) / sizeof(kWords[0]))];
      while (*w) out.push_back(uint8_t(*w++));
    } else if (r < 80) {
      out.insert(out.end(), next() % 300, uint8_t(next()));
    } else if (r < 90 && out.size() > 1000) {
      size_t from = out.size() - 1 - next() % 1000, len = next() % 200;
      // The copy may read bytes it has just appended, so a short source distance repeats a
      // pattern, like an overlapping LZ match.
      for (size_t i = 0; i < len; i++) out.push_back(out[from + i]);
    } else {
      for (int i = next() % 40; i > 0; i--) out.push_back(uint8_t(next()));
    }
  }
  out.resize(size);
  return out;
}

// A private temporary folder, removed with its files.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // create_directory returns false when the name already exists, so the loop tries up to 100
    // random names before giving up.
    for (int attempt = 0; attempt < 100; attempt++) {
      std::filesystem::path p =
          std::filesystem::temp_directory_path() / ("oru-codec-" + std::to_string(rd()) + std::to_string(attempt));
      if (std::filesystem::create_directory(p)) {
        path_ = p.string();
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary folder");
  }
  ~TempDir() {
    // Passing an error_code makes removal failures set ec instead of throwing, so the destructor
    // never throws.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
 private:
  std::string path_;
};

inline bool Have7zz() { return std::system("command -v 7zz >/dev/null 2>&1") == 0; }

struct Coder {
  uint64_t method = 0;
  Bytes props;
  uint64_t unpack_size = 0;
};

// The first folder of an archive whose header is stored plainly (-mhc=off),
// with its coders in archive order and its first packed stream.
struct Folder {
  std::vector<Coder> coders;
  Bytes packed;
};

// A cursor over 7z header bytes. Every read is checked against the end and throws runtime_error
// when it would go past it.
class HeaderReader {
 public:
  HeaderReader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  uint8_t Byte() {
    if (p_ >= end_) throw std::runtime_error("7z header ends early");
    return *p_++;
  }
  // The leading 1-bits of the first byte count how many little-endian bytes follow, and the bits
  // left below them form the high part. For example, 85 2C gives 0x2C | (0x05 << 8) = 0x52C, and
  // FF with eight bytes after it uses all eight.
  uint64_t Number() {
    uint8_t first = Byte();
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) {
      uint8_t mask = uint8_t(0x80 >> i);
      if ((first & mask) == 0) return value | (uint64_t(first & (mask - 1)) << (8 * i));
      value |= uint64_t(Byte()) << (8 * i);
    }
    return value;
  }
  void Skip(size_t n) {
    if (size_t(end_ - p_) < n) throw std::runtime_error("7z header ends early");
    p_ += n;
  }
  void Expect(uint8_t id) {
    if (Byte() != id) throw std::runtime_error("unexpected 7z header layout");
  }
 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

inline Folder ParseFirstFolder(const Bytes& a) {
  if (a.size() < 32) throw std::runtime_error("not a 7z archive");
  uint64_t next_off = 0, next_size = 0;
  // The next-header offset and size are little-endian at bytes 12–19 and 20–27. The offset counts
  // from the end of the 32-byte signature header.
  for (int i = 0; i < 8; i++) next_off |= uint64_t(a[12 + i]) << (8 * i);
  for (int i = 0; i < 8; i++) next_size |= uint64_t(a[20 + i]) << (8 * i);
  if (32 + next_off + next_size > a.size()) throw std::runtime_error("bad 7z signature header");
  HeaderReader r(a.data() + 32 + next_off, size_t(next_size));
  r.Expect(0x01);  // header
  r.Expect(0x04);  // main streams info
  r.Expect(0x06);  // pack info
  uint64_t pack_pos = r.Number();
  uint64_t num_pack = r.Number();
  r.Expect(0x09);
  std::vector<uint64_t> pack_sizes;
  for (uint64_t i = 0; i < num_pack; i++) pack_sizes.push_back(r.Number());
  uint8_t id = r.Byte();
  if (id == 0x0A) throw std::runtime_error("pack CRCs not handled");
  if (id != 0x00) throw std::runtime_error("unexpected pack info");
  r.Expect(0x07);  // unpack info
  r.Expect(0x0B);
  uint64_t num_folders = r.Number();
  if (num_folders < 1) throw std::runtime_error("no folder");
  r.Expect(0x00);  // not external
  Folder f;
  std::vector<uint64_t> outs_per_folder;
  for (uint64_t fi = 0; fi < num_folders; fi++) {
    uint64_t num_coders = r.Number();
    uint64_t outs = 0, ins = 0;
    for (uint64_t c = 0; c < num_coders; c++) {
      uint8_t flags = r.Byte();
      Coder coder;
      // The low four flag bits give the length of the method ID, read big-endian. 0x10 marks
      // explicit stream counts and 0x20 marks properties.
      for (int i = 0; i < (flags & 0x0F); i++) coder.method = coder.method << 8 | r.Byte();
      uint64_t n_in = 1, n_out = 1;
      if (flags & 0x10) {
        n_in = r.Number();
        n_out = r.Number();
      }
      ins += n_in;
      outs += n_out;
      if (flags & 0x20) {
        uint64_t n = r.Number();
        for (uint64_t i = 0; i < n; i++) coder.props.push_back(r.Byte());
      }
      if (fi == 0) f.coders.push_back(coder);
    }
    // Skips the outs − 1 bind pairs, two numbers each. The packed streams are the inputs left
    // unbound, and their indices are listed only when there is more than one.
    for (uint64_t b = 0; b + 1 < outs; b++) {
      r.Number();
      r.Number();
    }
    uint64_t packed_streams = ins - (outs - 1);
    if (packed_streams > 1)
      for (uint64_t i = 0; i < packed_streams; i++) r.Number();
    outs_per_folder.push_back(outs);
  }
  r.Expect(0x0C);
  // Only the first folder's unpack sizes are read, in order of coder outputs. Index i lines up
  // with coder i only while each coder has a single output.
  for (uint64_t i = 0; i < outs_per_folder[0]; i++) {
    uint64_t size = r.Number();
    if (i < f.coders.size()) f.coders[i].unpack_size = size;
  }
  if (32 + pack_pos + pack_sizes[0] > a.size()) throw std::runtime_error("bad pack info");
  f.packed.assign(a.begin() + 32 + pack_pos, a.begin() + 32 + pack_pos + pack_sizes[0]);
  return f;
}

// Packs `data` as one file with 7zz and the given switches and returns its folder.
inline Folder Pack7z(const Bytes& data, const std::string& switches) {
  TempDir dir;
  WriteFileBytes(dir.path() + "/data.bin", data);
  // -mhc=off keeps the header plain for ParseFirstFolder, -ms=off disables solid mode, and -mmt=1
  // uses one thread.
  std::string cmd = "cd '" + dir.path() + "' && 7zz a -bd -bso0 -bsp0 -mhc=off -ms=off -mmt=1 " + switches +
                    " a.7z data.bin >/dev/null";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("7zz failed: " + cmd);
  return ParseFirstFolder(ReadFileBytes(dir.path() + "/a.7z"));
}

// Reads a whole stream through reads of varying size.
inline Bytes Drain(oru::InStream& s, size_t chunk = 7777) {
  Bytes out;
  Bytes buf(chunk);
  size_t k = 1;
  for (;;) {
    // Read sizes vary between 1 and chunk, so decoders see uneven reads. The first zero-byte read
    // ends the stream.
    size_t want = 1 + (k++ * 2654435761u) % chunk;
    size_t n = s.Read(buf.data(), want);
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + long(n));
  }
  return out;
}

// Runs one decoder over a memory block.
template <typename Factory>
Bytes Decode(Factory factory, uint64_t method, const Bytes& props, const Bytes& packed, uint64_t out_size,
             oru::KeyProvider* keys = nullptr) {
  oru::DecoderArgs args;
  args.method = method;
  args.props = props;
  args.inputs.push_back(std::make_unique<oru::MemInStream>(packed.data(), packed.size()));
  args.out_size = out_size;
  args.keys = keys;
  std::unique_ptr<oru::InStream> s = factory(args);
  return Drain(*s);
}

inline Bytes Hex(const std::string& hex) {
  Bytes out;
  // Each two hex digits make one byte and a trailing odd digit is ignored. stoul throws on non-hex
  // text.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace oru_test
