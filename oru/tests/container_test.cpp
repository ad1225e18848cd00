// The 7z container: hand-made headers (valid and malicious), archives made by 7zz
// through every filter, passwords, and extraction to disk.
#include <gtest/gtest.h>

#include "codecs/cpu.h"

#include <filesystem>
#include <map>

#include "Archive.h"
#include "Extractor.h"
#include "codec_fixture.h"

namespace {

using oru_test::Bytes;

// --- A small writer of 7z headers --------------------------------------------------

Bytes Num(uint64_t v) {
  // Writes a number in the 7z variable-length form. Values below 0x80 take one byte, and any
  // larger value takes the 0xFF marker followed by all eight little-endian bytes. So Num(5) is
  // {05} and Num(5000) is {FF 88 13 00 00 00 00 00 00}; the shorter multi-byte forms are never
  // produced.
  if (v < 0x80) return Bytes{uint8_t(v)};
  Bytes b{0xFF};
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

// Takes the left side by value and appends to it, so each + in the long chains below yields a
// fresh vector and leaves its operands untouched.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Le32(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Le64(uint64_t v) { return Le32(uint32_t(v)) + Le32(uint32_t(v >> 32)); }

// Starts from 0, which the CRC tests of this library show yields the standard CRC-32 of the bytes.
uint32_t Crc(const Bytes& b) { return oru::Crc32Update(0, b.data(), b.size()); }

// Signature header + packed data + header, with correct CRCs.
Bytes Make7z(const Bytes& packed, const Bytes& header) {
  // The start header holds the next-header offset, size and CRC. The offset equals the packed size
  // because the header sits right after the packed data, which begins at the end of the 32-byte
  // signature header: 6 magic bytes, version 0.4, the 4-byte start-header CRC and these 20 bytes.
  Bytes start = Le64(packed.size()) + Le64(header.size()) + Le32(Crc(header));
  Bytes sig = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
  return sig + Le32(Crc(start)) + start + packed + header;
}

// Each character becomes its byte followed by a zero high byte, and two zero bytes end the name.
// So Name("a") is {'a', 0, 0, 0} and Name("a.txt") is 12 bytes.
Bytes Name(const std::string& s) {
  Bytes b;
  for (char c : s) b = b + Bytes{uint8_t(c), 0};
  return b + Bytes{0, 0};
}

// Parts of a one-folder archive that the cases below vary.
struct Spec {
  Bytes data = {'h', 'e', 'l', 'l', 'o'};
  // Written as the only PackInfo size, separately from data, so a case can claim more bytes than
  // exist.
  uint64_t pack_size = 5;
  // The coder byte 0x01 gives a one-byte method id with no properties, and 0x00 is that id.
  Bytes folder = Num(1) + Bytes{0x01, 0x00};  // one coder: Copy
  // One unpack size per coder output; 5 matches the length of data.
  Bytes unpack_sizes = Num(5);
  // 0x0A is the CRC property and 0x01 says every stream has a digest, so exactly one CRC follows
  // for the folder's single stream.
  Bytes substreams = Bytes{0x0A, 0x01} + Le32(0x3610A686);  // CRC of "hello"
  // Written as the FilesInfo count independently of names and streams, so the two can disagree.
  uint64_t num_files = 1;
  Bytes names = Name("a.txt");
  // Written as the folder count regardless of how many folders the folder bytes describe.
  uint64_t num_folders = 1;
};

Bytes Build(const Spec& s) {
  // Lays out Header and MainStreamsInfo. PackInfo has pack position 0 and one pack stream.
  // UnpackInfo has a non-external folder list and its unpack sizes. Then comes SubStreamsInfo,
  // each closed by 0x00, and a further 0x00 ends the streams info. FilesInfo follows with a kName
  // table whose size counts the external byte plus the names; the last two zeros end FilesInfo and
  // the header.
  Bytes header = Bytes{0x01, 0x04} + Bytes{0x06} + Num(0) + Num(1) + Bytes{0x09} + Num(s.pack_size) + Bytes{0x00} +
                 Bytes{0x07, 0x0B} + Num(s.num_folders) + Bytes{0x00} + s.folder + Bytes{0x0C} + s.unpack_sizes +
                 Bytes{0x00} + Bytes{0x08} + s.substreams + Bytes{0x00} + Bytes{0x00} + Bytes{0x05} +
                 Num(s.num_files) + Bytes{0x11} + Num(s.names.size() + 1) + Bytes{0x00} + s.names + Bytes{0x00} +
                 Bytes{0x00};
  // The Spec's data becomes the packed area, so pack_size may disagree with its real length.
  return Make7z(s.data, header);
}

// Collects extracted data in memory.
class MemSink : public oru::ExtractHandler {
 public:
  // Records directories, and the empty files that the empty-file test expects to arrive here, with
  // a "<dir>" marker instead of content.
  void Directory(size_t, const oru::Entry& e) override { files[e.path] = "<dir>"; }
  // Clearing lets a repeated path start empty; returning true accepts every file.
  bool Open(size_t, const oru::Entry& e) override {
    current = e.path;
    files[current].clear();
    return true;
  }
  // Appends to whichever entry Open named last, so writes rely on Open having come first.
  void Write(const uint8_t* d, size_t n) override { files[current].append(reinterpret_cast<const char*>(d), n); }
  // A failed file is dropped from files and counted, which lets the malicious-header cases check
  // that a file whose data failed leaves nothing behind.
  void Close(bool ok) override {
    if (!ok) {
      files.erase(current);
      ++discarded;
    }
  }
  // Keeps only the latest counters; returning true never cancels.
  bool Progress(const oru::Entry&, uint64_t done, uint64_t total) override {
    last_done = done;
    last_total = total;
    return true;
  }
  std::map<std::string, std::string> files;
  std::string current;
  int discarded = 0;
  uint64_t last_done = 0, last_total = 0;
};

// The result of one open-and-extract run; a code stays 0 when its step did not throw.
struct Outcome {
  int open_code = 0;     // 0: opened
  int extract_code = 0;  // 0: extracted
  MemSink sink;
};

// The memory source points into archive, which outlives the Archive here. An Open failure returns
// at once, so extract_code stays 0 and the sink stays empty. An extraction failure keeps whatever
// the sink holds at that point. Only OruError is caught; any other exception reaches the test.
Outcome RunArchive(const Bytes& archive, oru::KeyProvider* keys = nullptr) {
  Outcome o;
  oru::Archive a;
  try {
    a.Open(std::make_unique<oru::MemRandomAccess>(archive.data(), archive.size()), keys);
  } catch (const oru::OruError& e) {
    o.open_code = e.code();
    return o;
  }
  try {
    // An empty selection, which the tests below expect to extract every entry.
    a.Extract({}, o.sink, keys);
  } catch (const oru::OruError& e) {
    o.extract_code = e.code();
  }
  return o;
}

TEST(Container, HandMadeArchive) {
  // The default Spec is one Copy folder of "hello" with its CRC and one file, a.txt.
  Outcome o = RunArchive(Build(Spec()));
  ASSERT_EQ(o.open_code, 0);
  ASSERT_EQ(o.extract_code, 0);
  EXPECT_EQ(o.sink.files["a.txt"], "hello");
  // Progress ends at 5 of 5, the byte count of "hello".
  EXPECT_EQ(o.sink.last_done, 5u);
  EXPECT_EQ(o.sink.last_total, 5u);
}

TEST(Container, EmptyArchive) {
  // Offset, size and CRC all zero mean no next header, so the archive is only the 32-byte
  // signature header. Its own CRC must still be right for Open to succeed.
  Bytes start = Le64(0) + Le64(0) + Le32(0);
  Bytes a = Bytes{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4} + Le32(Crc(start)) + start;
  Outcome o = RunArchive(a);
  EXPECT_EQ(o.open_code, 0);
  EXPECT_TRUE(o.sink.files.empty());
}

// Each case edits a default Spec and says where it must fail: at Open, or, with open code 0,
// during extraction with the given code.
TEST(Container, MaliciousHeadersFailCleanly) {
  // 2^40 exceeds 0x7F, so Num writes it in the nine-byte form.
  const uint64_t huge = uint64_t(1) << 40;
  struct Case {
    const char* why;
    std::function<void(Spec&)> change;
    int open_code;
    int extract_code;
  } cases[] = {
      {"data CRC mismatch", [](Spec& s) { s.data[0] = 'j'; }, 0, oru::kErrData},
      {"huge file count", [&](Spec& s) { s.num_files = huge; }, oru::kErrOpen, 0},
      {"huge folder count", [&](Spec& s) { s.num_folders = huge; }, oru::kErrOpen, 0},
      {"huge coder count", [&](Spec& s) { s.folder = Num(huge) + Bytes{0x01, 0x00}; }, oru::kErrOpen, 0},
      {"huge property size", [&](Spec& s) { s.folder = Num(1) + Bytes{0x21, 0x00} + Num(huge); }, oru::kErrOpen, 0},
      {"huge stream count in a folder",
       [&](Spec& s) { s.substreams = Bytes{0x0D} + Num(huge); }, oru::kErrOpen, 0},
      {"pack stream beyond the end of the file", [](Spec& s) { s.pack_size = 5000; }, oru::kErrOpen, 0},
      {"stream sizes beyond the folder size",
       [](Spec& s) { s.substreams = Bytes{0x0D, 0x02, 0x09} + Num(9); s.num_files = 2; s.names = Name("a") + Name("b"); },
       oru::kErrOpen, 0},
      {"more files than streams",
       [](Spec& s) { s.num_files = 2; s.names = Name("a") + Name("b"); }, oru::kErrOpen, 0},
      {"fewer names than files", [](Spec& s) { s.num_files = 2; }, oru::kErrOpen, 0},
      {"bind pairs reusing an output",
       [](Spec& s) {
         // three Copy coders; in0 <- out1 and in1 <- out1
         s.folder = Num(3) + Bytes{0x01, 0x00, 0x01, 0x00, 0x01, 0x00} + Num(0) + Num(1) + Num(1) + Num(1);
         // Three coders with one output each need three unpack sizes. The pairs are (in 0, out 1)
         // and (in 1, out 1), so output 1 feeds two inputs.
         s.unpack_sizes = Num(5) + Num(5) + Num(5);
       },
       oru::kErrOpen, 0},
      {"a coder bound to itself",
       [](Spec& s) {
         // in1 <- out1 loops on the second coder; the first reads the packed stream
         s.folder = Num(2) + Bytes{0x01, 0x00, 0x01, 0x00} + Num(1) + Num(1);
         // The single pair (in 1, out 1) leaves input 0 as the folder's one pack stream; two
         // outputs need two sizes.
         s.unpack_sizes = Num(5) + Num(5);
       },
       oru::kErrOpen, 0},
      {"bind pair index out of range",
       [](Spec& s) {
         // The bind pair names input 7, while two one-input coders have only inputs 0 and 1.
         s.folder = Num(2) + Bytes{0x01, 0x00, 0x01, 0x00} + Num(7) + Num(1);
         s.unpack_sizes = Num(5) + Num(5);
       },
       oru::kErrOpen, 0},
      {"unknown method", [](Spec& s) { s.folder = Num(1) + Bytes{0x02, 0x7F, 0x7E}; }, 0, oru::kErrUnsupported},
      {"absurd LZMA dictionary for a huge output",
       [&](Spec& s) {
         // The coder byte 0x23 means a three-byte method id, 03 01 01 for LZMA, followed by 5
         // property bytes. The first is 93, which splits as (pb 2 * 5 + lp 0) * 9 + lc 3, and a
         // dictionary size of 0xFFFFFFFF follows.
         s.folder = Num(1) + Bytes{0x23, 0x03, 0x01, 0x01} + Num(5) + Bytes{93, 0xFF, 0xFF, 0xFF, 0xFF};
         // This case must open and then fail with kErrLimit once decoding begins.
         s.unpack_sizes = Num(huge);
         // An empty body leaves SubStreamsInfo as just 0x08 0x00, so the "hello" CRC is gone and
         // the folder holds one stream of the folder's size.
         s.substreams = Bytes{};
       },
       0, oru::kErrLimit},
      {"unpack size larger than the data",
       [](Spec& s) { s.unpack_sizes = Num(50); s.substreams = Bytes{}; }, 0, oru::kErrData},
  };
  // Each case starts from a fresh default Spec, so edits never carry over.
  for (const Case& c : cases) {
    Spec s;
    c.change(s);
    Outcome o = RunArchive(Build(s));
    EXPECT_EQ(o.open_code, c.open_code) << c.why;
    // The extraction code is checked only when Open succeeded, since RunArchive skips extraction
    // otherwise.
    if (o.open_code == 0) {
      EXPECT_EQ(o.extract_code, c.extract_code) << c.why;
    }
    // When extraction must fail, any a.txt left in the sink was never closed with ok false.
    if (c.extract_code != 0) {
      for (const auto& f : o.sink.files) EXPECT_NE(f.first, "a.txt") << c.why << ": a failed file stays";
    }
  }
}

// --- Streams info in any order: hand-made headers whose tables disagree ----------

// The pieces of a main StreamsInfo over the packed bytes "hellohello".
Bytes PackInfo(size_t streams) {
  // Splits the ten packed bytes evenly, so one stream is 10 bytes and two are 5 each.
  Bytes b = Bytes{0x06} + Num(0) + Num(streams) + Bytes{0x09};
  for (size_t i = 0; i < streams; ++i) b = b + Num(10 / streams);
  return b + Bytes{0x00};
}
// Gives each folder one Copy coder and an unpack size of 10 / folders, matching PackInfo with the
// same count.
Bytes UnpackInfo(size_t folders) {
  Bytes b = Bytes{0x07, 0x0B} + Num(folders) + Bytes{0x00};
  for (size_t i = 0; i < folders; ++i) b = b + Num(1) + Bytes{0x01, 0x00};  // Copy
  b = b + Bytes{0x0C};
  for (size_t i = 0; i < folders; ++i) b = b + Num(10 / folders);
  return b + Bytes{0x00};
}
// An empty body keeps one stream per folder.
Bytes SubStreams(const Bytes& body) { return Bytes{0x08} + body + Bytes{0x00}; }

// An archive whose MainStreamsInfo is `streams` (its properties, without the final
// kEnd) and whose files are `files` (FilesInfo properties after the count).
Bytes BuildStreams(const Bytes& streams, size_t num_files, const Bytes& files = Bytes{}) {
  Bytes names;
  for (size_t i = 0; i < num_files; ++i) names = names + Name("f" + std::to_string(i));
  // The caller's streams get one closing kEnd. files lands between the file count and the kName
  // table, so any FilesInfo property it holds comes before the names.
  Bytes header = Bytes{0x01, 0x04} + streams + Bytes{0x00} + Bytes{0x05} + Num(num_files) + files + Bytes{0x11} +
                 Num(names.size() + 1) + Bytes{0x00} + names + Bytes{0x00} + Bytes{0x00};
  // Always ten packed bytes, "hello" twice, whatever the stream tables claim.
  return Make7z(Bytes{'h', 'e', 'l', 'l', 'o', 'h', 'e', 'l', 'l', 'o'}, header);
}

TEST(Container, StreamsInfoInTheFormatsOrderOnly) {
  // The well-formed layouts these cases bend: one folder, and two folders of one stream each.
  Outcome one = RunArchive(BuildStreams(PackInfo(1) + UnpackInfo(1), 1));
  ASSERT_EQ(one.open_code, 0);
  EXPECT_EQ(one.sink.files["f0"], "hellohello");
  // Two folders of five bytes and an empty SubStreamsInfo give one stream per folder, so f1 gets
  // the second "hello".
  Outcome two = RunArchive(BuildStreams(PackInfo(2) + UnpackInfo(2) + SubStreams(Bytes{}), 2));
  ASSERT_EQ(two.open_code, 0);
  EXPECT_EQ(two.sink.files["f1"], "hello");
  // 0x0D gives the folder two streams, and 0x09 lists only the first size, 4. The last size is the
  // rest, 10 - 4 = 6, hence "hell" and "ohello".
  Outcome split = RunArchive(BuildStreams(PackInfo(1) + UnpackInfo(1) + SubStreams(Bytes{0x0D, 0x02, 0x09, 0x04}), 2));
  ASSERT_EQ(split.open_code, 0);
  EXPECT_EQ(split.sink.files["f0"], "hell");
  EXPECT_EQ(split.sink.files["f1"], "ohello");

  // kCRC with all streams defined and two CRCs of "hello", for cases needing a digest table over
  // two streams.
  const Bytes crc2 = Bytes{0x0A, 0x01} + Le32(0x3610A686) + Le32(0x3610A686);
  struct Case {
    const char* why;
    Bytes streams;
    size_t files;
  } cases[] = {
      // A null dereference once: the stream tables were filled before there were folders.
      {"SubStreamsInfo before UnpackInfo", PackInfo(1) + SubStreams(Bytes{}) + UnpackInfo(1), 1},
      {"SubStreamsInfo without UnpackInfo", PackInfo(1) + SubStreams(Bytes{}), 1},
      // A heap overread once: the stream tables were built for the first folder list.
      {"UnpackInfo twice", PackInfo(2) + UnpackInfo(1) + SubStreams(Bytes{}) + UnpackInfo(2), 2},
      {"UnpackInfo twice, SubStreamsInfo last", PackInfo(2) + UnpackInfo(1) + UnpackInfo(2) + SubStreams(Bytes{}), 2},
      {"SubStreamsInfo twice", PackInfo(2) + UnpackInfo(2) + SubStreams(Bytes{}) + SubStreams(Bytes{}), 2},
      {"PackInfo after UnpackInfo", UnpackInfo(1) + PackInfo(1), 1},
      {"PackInfo twice", PackInfo(1) + PackInfo(1) + UnpackInfo(1), 1},
      {"UnpackInfo before PackInfo", UnpackInfo(2) + PackInfo(2) + SubStreams(Bytes{}), 2},
      {"UnpackInfo without PackInfo", UnpackInfo(1), 1},
      {"pack streams no folder uses", PackInfo(2) + UnpackInfo(1), 1},
      {"PackInfo without sizes", Bytes{0x06} + Num(0) + Num(1) + Bytes{0x00} + UnpackInfo(1), 1},
      {"pack sizes twice", Bytes{0x06} + Num(0) + Num(1) + Bytes{0x09} + Num(10) + Bytes{0x09} + Num(10) + Bytes{0x00} +
                               UnpackInfo(1), 1},
      {"folder digests twice",
       PackInfo(1) + Bytes{0x07, 0x0B} + Num(1) + Bytes{0x00} + Num(1) + Bytes{0x01, 0x00} + Bytes{0x0C} + Num(10) +
           Bytes{0x0A, 0x01} + Le32(0) + Bytes{0x0A, 0x01} + Le32(0) + Bytes{0x00},
       1},
      {"stream counts twice", PackInfo(1) + UnpackInfo(1) + SubStreams(Bytes{0x0D, 0x02, 0x0D, 0x03, 0x09, 0x04}), 2},
      {"stream sizes after digests",
       PackInfo(1) + UnpackInfo(1) + SubStreams(Bytes{0x0D, 0x02} + crc2 + Bytes{0x09, 0x04}), 2},
      {"stream digests twice", PackInfo(1) + UnpackInfo(1) + SubStreams(Bytes{0x0D, 0x02, 0x09, 0x04} + crc2 + crc2),
       2},
      {"more files than streams", PackInfo(2) + UnpackInfo(2) + SubStreams(Bytes{}), 3},
      {"fewer files than streams", PackInfo(1) + UnpackInfo(1) + SubStreams(Bytes{0x0D, 0x02, 0x09, 0x04}), 1},
      {"streams without any folder", PackInfo(1) + SubStreams(Bytes{0x0D, 0x02, 0x09, 0x04}), 2},
      {"an unknown streams property", PackInfo(1) + UnpackInfo(1) + Bytes{0x19, 0x00}, 1},
  };
  // Every case is a table out of order, repeated, missing or unknown, and each must be refused at
  // Open.
  for (const Case& c : cases) {
    Outcome o = RunArchive(BuildStreams(c.streams, c.files));
    EXPECT_EQ(o.open_code, oru::kErrOpen) << c.why;
  }

  // FilesInfo: the tables this reader uses appear once, the empty-file bits after the empty streams.
  const Bytes empty_second = Bytes{0x0E} + Num(1) + Bytes{0x40};  // file 1 has no data
  // This vector covers only the empty-stream files, so its one high bit marks f1 as a file rather
  // than a directory.
  const Bytes empty_file = Bytes{0x0F} + Num(1) + Bytes{0x80};    // ... and is a file
  Outcome with_empty = RunArchive(BuildStreams(PackInfo(1) + UnpackInfo(1), 2, empty_second + empty_file));
  ASSERT_EQ(with_empty.open_code, 0);
  EXPECT_EQ(with_empty.sink.files.count("f1"), 1u);  // an empty file, handed to Directory()
  struct FilesCase {
    const char* why;
    Bytes files;
  } file_cases[] = {
      {"empty streams twice", empty_second + empty_second + empty_file},
      {"empty files before empty streams", empty_file + empty_second},
      {"names twice", Bytes{0x11} + Num(1 + 6) + Bytes{0x00} + Name("x") + Name("y")},
  };
  // BuildStreams appends its own kName table after these bytes, so the names case yields a second
  // one.
  for (const FilesCase& c : file_cases)
    EXPECT_EQ(RunArchive(BuildStreams(PackInfo(1) + UnpackInfo(1), 2, c.files)).open_code, oru::kErrOpen) << c.why;
}

TEST(Container, DamagedSignatureAndHeader) {
  // The signature header runs as follows: bytes 0 to 5 are the magic, 6 and 7 the version, 8 to 11
  // the start-header CRC, 12 to 19 the next-header offset, 20 to 27 its size, and 28 to 31 the
  // header CRC. Setting index 12 + 5 to 0x40 puts 0x40 << 40 into the offset, and resizing to 20
  // cuts into this header. a.back() is the header's final kEnd byte.
  Bytes good = Build(Spec());
  struct Case {
    const char* why;
    std::function<void(Bytes&)> change;
  } cases[] = {
      {"not 7z", [](Bytes& a) { a[0] = 'X'; }},
      {"start header CRC", [](Bytes& a) { a[8] ^= 1; }},
      {"next header offset beyond the file", [](Bytes& a) { a[12 + 5] = 0x40; }},
      {"header CRC", [](Bytes& a) { a.back() ^= 0x10; }},
      {"truncated", [](Bytes& a) { a.resize(a.size() - 3); }},
      {"too short", [](Bytes& a) { a.resize(20); }},
      {"major version", [](Bytes& a) { a[6] = 1; }},
  };
  // Each case damages its own copy of the good archive.
  for (const Case& c : cases) {
    Bytes a = good;
    c.change(a);
    EXPECT_EQ(RunArchive(a).open_code, oru::kErrOpen) << c.why;
  }
}

// --- Archives made by 7zz ----------------------------------------------------------

Bytes CodeLike(size_t n, uint32_t seed) {
  // Random bytes with many branch opcodes of every architecture the filters know.
  Bytes b(n);
  // A 32-bit linear congruential generator. Unsigned arithmetic wraps mod 2^32, so the output is
  // fixed by seed and runs are repeatable.
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // The top byte of the state is the default value; the low bits of such a generator are the
    // least random.
    uint8_t v = uint8_t(x >> 24);
    // Twelve of the sixteen outcomes replace the byte with a fixed one. So about three quarters of
    // the output comes from that short list and the rest is random.
    switch ((x >> 8) % 16) {
      case 0: v = 0xE8; break;
      case 1: v = 0xE9; break;
      case 2: v = 0x0F; break;
      case 3: v = 0x85; break;
      case 4: v = 0xEB; break;
      case 5: v = 0xF0; break;
      case 6: v = 0xF8; break;
      case 7: v = 0x94; break;
      case 8: v = 0x00; break;
      case 9: v = 0xFF; break;
      case 10: v = 0x48; break;
      case 11: v = 0x40; break;
      default: break;
    }
    b[i] = v;
  }
  return b;
}

std::map<std::string, std::string> Extract7zz(const std::map<std::string, Bytes>& files, const std::string& switches,
                                              oru::KeyProvider* keys = nullptr, int* code = nullptr) {
  // Inputs go under in/ of a temporary directory, and the archive is written beside it, outside
  // the tree being archived.
  oru_test::TempDir dir;
  for (const auto& f : files) {
    std::filesystem::path p = std::filesystem::path(dir.path()) / "in" / f.first;
    std::filesystem::create_directories(p.parent_path());
    oru_test::WriteFileBytes(p.string(), f.second);
  }
  // The directory is single-quoted, while switches are pasted unquoted so the shell parses them,
  // including quoting inside them such as -p'pässword'. 7zz's own output is discarded.
  std::string cmd = "cd '" + dir.path() + "/in' && 7zz a -bd -bso0 -bsp0 " + switches + " ../a.7z . >/dev/null";
  // A nonzero exit throws, which fails the calling test rather than skipping it.
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("7zz failed: " + cmd);
  Bytes a = oru_test::ReadFileBytes(dir.path() + "/a.7z");
  Outcome o = RunArchive(a, keys);
  // Reports the open code when Open failed and the extraction code otherwise, so 0 means both
  // steps succeeded.
  if (code) *code = o.open_code ? o.open_code : o.extract_code;
  return o.sink.files;
}

TEST(Container, EveryFilterThrough7zz) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  // The lengths include an odd size and a file of only three bytes.
  std::map<std::string, Bytes> files = {{"prog.exe", CodeLike(300001, 1)}, {"lib.so", CodeLike(65536, 2)},
                                        {"tiny", CodeLike(3, 3)}};
  // The BCJ2 entry builds a folder of four coders, BCJ2 and three LZMA, linked by the -mb
  // switches; -mx=9 and -m0=Copy add no filter.
  const char* switches[] = {"-mf=BCJ",   "-mf=ARM",   "-mf=ARMT",    "-mf=ARM64",   "-mf=PPC",
                            "-mf=SPARC", "-mf=IA64",  "-mf=Delta:1", "-mf=Delta:7", "-mf=Delta:256",
                            "-m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3",
                            "-mx=9",     "-m0=Copy"};
  for (const char* s : switches) {
    // The x86 filters run with their vector scans and with the plain ones.
    const bool x86 = std::string(s).find("BCJ") != std::string::npos;
    for (bool plain : {false, true}) {
      if (plain && !x86) continue;
      oru::ForcePlainCode(plain);
      int code = -1;
      auto got = Extract7zz(files, s, nullptr, &code);
      EXPECT_EQ(code, 0) << s;
      for (const auto& f : files)
        EXPECT_TRUE(got[f.first] == std::string(f.second.begin(), f.second.end())) << s << " " << f.first << " " << plain;
    }
    // Restores the default so no later switch or test inherits the plain path.
    oru::ForcePlainCode(false);
  }
}

// RISC-V-like code: JAL with every rd, AUIPC paired (or not) with a following 32-bit
// instruction that reads its rd, AUIPC with rd x0 and x2 (the filter's own format, which
// its encoder must swap as "fake" pairs), compressed instructions and noise, at 2-byte
// alignment so pairs straddle the decoder's buffer boundaries.
Bytes RiscvLike(size_t n, uint32_t seed) {
  Bytes b;
  uint32_t x = seed;
  // The same generator as CodeLike; each draw advances the shared state.
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return x;
  };
  // Appends a word little-endian, low byte first.
  auto put32 = [&b](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
  };
  // A case appends 1 to 8 bytes, so the loop can overshoot; the resize below cuts the last piece,
  // which may leave a partial instruction at the end.
  while (b.size() < n) {
    uint32_t r = next();
    // A register number from 0 to 31, taken from bits 7 to 11 of a fresh draw.
    uint32_t rd = (next() >> 7) & 0x1F;
    switch ((r >> 24) % 9) {
      // The low seven bits 0x6F make a JAL. rd in bits 7 to 11 is 1 or 5 depending on bit 20 of r,
      // and the upper 20 bits are a random immediate.
      case 0: put32(0x6F | (((r >> 20) & 1 ? 1u : 5u) << 7) | (next() & 0xFFFFF000)); break;  // JAL ra/t0
      case 1: put32(0x6F | (rd << 7) | (next() & 0xFFFFF000)); break;                          // JAL, any rd
      case 2:                                                                                   // AUIPC + I-type
        put32(0x17 | (rd << 7) | (next() & 0xFFFFF000));
        // The AUIPC's rd goes into bits 15 to 19, the rs1 field. Bits 4 to 6 vary the opcode among
        // 0x03 to 0x73 in steps of 0x10. The mask keeps a random rd (bits 7 to 11) and immediate
        // (bits 20 to 31) and clears bits 12 to 14.
        put32(0x03 | ((next() & 7) << 4) | (rd << 15) | (next() & 0xFFF00F80));
        break;
      case 3:  // AUIPC + an instruction on another register, or a compressed one
        put32(0x17 | (rd << 7) | (next() & 0xFFFFF000));
        put32(next());
        break;
      case 4: put32(0x17 | (2u << 7) | (next() & 0xFFFFF000)); put32(next()); break;  // rd = x2
      case 5: put32(0x17 | (next() & 0xFFFFF000)); put32(next()); break;              // rd = x0
      case 6: b.push_back(uint8_t(next())); b.push_back(uint8_t(next() & 0xFC)); break;  // compressed
      // A single byte that shifts everything after it off the 2-byte grid.
      case 7: b.push_back(0xEF); break;                                                   // odd alignment
      default: put32(next()); break;
    }
  }
  b.resize(n);
  return b;
}

TEST(Container, RiscvFilterThrough7zz) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  // One size is 65536 + 6, just past a 64 KiB mark. The 7- and 9-byte files fall just below and
  // above two 32-bit words, and the noise file uses the CodeLike generator instead.
  std::map<std::string, Bytes> files = {{"prog.elf", RiscvLike(300001, 7)}, {"lib.so", RiscvLike(65536 + 6, 8)},
                                        {"small", RiscvLike(9, 9)}, {"tiny", RiscvLike(7, 10)},
                                        {"noise", CodeLike(70000, 11)}};
  // The filter runs solid, non-solid, and with LZMA named as the main coder.
  for (const char* s : {"-mf=RISCV", "-mf=RISCV -ms=off", "-mf=RISCV -m0=LZMA"}) {
    int code = -1;
    auto got = Extract7zz(files, s, nullptr, &code);
    EXPECT_EQ(code, 0) << s;
    for (const auto& f : files)
      EXPECT_TRUE(got[f.first] == std::string(f.second.begin(), f.second.end())) << s << " " << f.first;
  }
}

class CountingKeys : public oru::PasswordKeys {
 public:
  // The prompt lambda captures this to count calls, hands back pw every time and always reports
  // success.
  explicit CountingKeys(std::string pw)
      : PasswordKeys([this, pw](std::string* out) {
          ++asked;
          *out = pw;
          return true;
        }) {}
  // Counts each derivation and then delegates, so the key bytes match the base class.
  void DeriveKey(const std::string& password, const std::vector<uint8_t>& salt, unsigned cycles,
                 uint8_t key[32]) override {
    ++derivations;
    PasswordKeys::DeriveKey(password, salt, cycles, key);
  }
  int asked = 0;
  int derivations = 0;
};

TEST(Container, PasswordAskedOnceForHeaderAndEveryFolder) {
  if (!oru_test::Have7zz()) GTEST_SKIP() << "7zz not installed";
  std::map<std::string, Bytes> files;
  // Six files of slightly different sizes; -ms=off later puts each in its own folder.
  for (int i = 0; i < 6; ++i) files["f" + std::to_string(i)] = oru_test::SampleData(5000 + i, uint32_t(i));
  CountingKeys keys("pässword");
  int code = -1;
  // -mhe=on also encrypts the header, so the password is needed before any entry is known.
  auto got = Extract7zz(files, "-p'pässword' -mhe=on -ms=off", &keys, &code);
  ASSERT_EQ(code, 0);
  // One prompt covers the header and all six folders.
  EXPECT_EQ(keys.asked, 1);
  EXPECT_EQ(keys.derivations, 7);  // header + six folders ask; the key itself is derived once
  for (const auto& f : files) EXPECT_TRUE(got[f.first] == std::string(f.second.begin(), f.second.end()));

  // With the header encrypted, a wrong password fails already at Open.
  CountingKeys wrong("passwörd");
  Extract7zz(files, "-p'pässword' -mhe=on", &wrong, &code);
  EXPECT_EQ(code, oru::kErrOpen);
  // Without -mhe the header is plain. Open succeeds, and the wrong key fails only when folder data
  // is decoded, as kErrPassword.
  CountingKeys wrong_data("nope");
  Extract7zz(files, "-p'pässword' -ms=off", &wrong_data, &code);
  EXPECT_EQ(code, oru::kErrPassword);
}

// The cases show the rule: drop any directory part and the last extension, and drop a bare
// trailing dot. When nothing is stripped ("noext"), or stripping leaves nothing (".7z"), a '~' is
// appended.
TEST(Container, EntriesWithoutANameAreCalledAfterTheArchive) {
  struct Case {
    const char* archive;
    const char* name;
  } cases[] = {{"x.7z", "x"},           {"dir/a.b.7z", "a.b"}, {"X.7Z", "X"},     {"x.dat", "x"},
               {"dir.d/noext", "noext~"}, {".7z", ".7z~"},     {"a.", "a"},       {"/abs/s p.tar.7z", "s p.tar"}};
  for (const Case& c : cases) EXPECT_EQ(oru::DefaultEntryName(c.archive), c.name) << c.archive;

  Spec s;
  // Name("") is just the two-byte terminator, an empty name.
  s.names = Name("");
  Bytes a = Build(s);
  oru::Archive archive;
  // The third argument is the path given to entries that have no name.
  archive.Open(std::make_unique<oru::MemRandomAccess>(a.data(), a.size()), nullptr, "named");
  ASSERT_EQ(archive.entries().size(), 1u);
  EXPECT_EQ(archive.entries()[0].path, "named");
  // The stored name stays empty while path holds the fallback.
  EXPECT_TRUE(archive.entries()[0].name.empty());
}

// --- Extraction to disk ----------------------------------------------------------

TEST(Platform, NewFilesAreCreatedExclusively) {
  oru_test::TempDir dir;
  const std::string planted = dir.path() + "/planted";
  oru_test::WriteFileBytes(planted, Bytes{'o', 'l', 'd'});
  // An existing regular file is refused with nullptr rather than an exception.
  EXPECT_EQ(oru::CreateNewOutputFile(planted), nullptr);
  std::filesystem::create_hard_link(planted, dir.path() + "/link");
  // A hard link to the planted file is refused as well.
  EXPECT_EQ(oru::CreateNewOutputFile(dir.path() + "/link"), nullptr);
#ifndef _WIN32
  std::filesystem::create_symlink(planted, dir.path() + "/symlink");
  EXPECT_EQ(oru::CreateNewOutputFile(dir.path() + "/symlink"), nullptr);
  // A dangling symlink is refused, and its missing target must not get created through it.
  std::filesystem::create_symlink(dir.path() + "/missing", dir.path() + "/dangling");
  EXPECT_EQ(oru::CreateNewOutputFile(dir.path() + "/dangling"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing"));
#endif
  std::filesystem::create_directory(dir.path() + "/folder");
  // A directory is refused too.
  EXPECT_EQ(oru::CreateNewOutputFile(dir.path() + "/folder"), nullptr);
  // None of the refused calls altered the planted file.
  Bytes now = oru_test::ReadFileBytes(planted);
  EXPECT_EQ(std::string(now.begin(), now.end()), "old");

  // A path that does not exist yet gets a writable file.
  auto fresh = oru::CreateNewOutputFile(dir.path() + "/fresh");
  ASSERT_NE(fresh, nullptr);
  fresh->Write(reinterpret_cast<const uint8_t*>("new"), 3);
  fresh->Close();
  now = oru_test::ReadFileBytes(dir.path() + "/fresh");
  EXPECT_EQ(std::string(now.begin(), now.end()), "new");
  // A missing parent directory throws, unlike the nullptr refusals above.
  EXPECT_THROW(oru::CreateNewOutputFile(dir.path() + "/no/such/folder/x"), oru::OruError);
}

TEST(Extractor, FailedFileLeavesNothingAndAnswersAreHonoured) {
  oru_test::TempDir dir;
  std::string target = dir.path() + "/out";
  Spec good;
  Bytes a = Build(good);
  oru::Archive archive;
  // Opened without keys, since the default Spec is not encrypted.
  archive.Open(std::make_unique<oru::MemRandomAccess>(a.data(), a.size()), nullptr);

  // An existing file kept (answer 1) and replaced (answer 4).
  std::filesystem::create_directories(target);
  // Each pass plants "old" again so both answers start from the same state.
  for (int answer : {oru::kOverwriteNo, oru::kOverwriteYes}) {
    oru_test::WriteFileBytes(target + "/a.txt", Bytes{'o', 'l', 'd'});
    int asked = 0;
    oru::ExtractOptions o;
    o.target = target;
    // The size argument is that of the file already on disk, the 3 bytes of "old", not the 5 of
    // the entry.
    o.overwrite = [&](const oru::Entry&, const std::string&, uint64_t size, uint64_t) {
      ++asked;
      EXPECT_EQ(size, 3u);
      return answer;
    };
    oru::ExtractToFolder(archive, {}, o, nullptr);
    EXPECT_EQ(asked, 1);
    Bytes now = oru_test::ReadFileBytes(target + "/a.txt");
    EXPECT_EQ(std::string(now.begin(), now.end()), answer == oru::kOverwriteYes ? "hello" : "old");
  }

  // Corrupt data: the call fails and neither the file nor its temporary remain.
  std::filesystem::remove_all(target);
  Spec bad;
  // "hallo" no longer matches the CRC of "hello" in SubStreamsInfo.
  bad.data[1] = 'a';
  Bytes b = Build(bad);
  oru::Archive damaged;
  // Open succeeds, so the CRC mismatch has to surface during extraction.
  damaged.Open(std::make_unique<oru::MemRandomAccess>(b.data(), b.size()), nullptr);
  oru::ExtractOptions o;
  o.target = target;
  try {
    oru::ExtractToFolder(damaged, {}, o, nullptr);
    ADD_FAILURE() << "CRC mismatch not reported";
  } catch (const oru::OruError& e) {
    EXPECT_EQ(e.code(), oru::kErrData);
  }
  // is_empty throws if target is missing, so this also expects the folder to exist after the
  // failed call. It must hold neither a.txt nor any temporary.
  EXPECT_TRUE(std::filesystem::is_empty(target));

  // A progress cancel fails the call the same way.
  o.progress = [](const oru::Entry&, uint64_t, uint64_t) { return false; };
  // The intact archive is used, so the only cause of failure is the progress callback returning
  // false.
  try {
    oru::ExtractToFolder(archive, {}, o, nullptr);
    ADD_FAILURE() << "cancel not reported";
  } catch (const oru::OruError& e) {
    EXPECT_EQ(e.code(), oru::kErrCancelled);
  }
  // A cancelled file is removed just like a corrupt one.
  EXPECT_TRUE(std::filesystem::is_empty(target));
}

}  // namespace
