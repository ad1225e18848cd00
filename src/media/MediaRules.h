// Small rules of the media subsystem that need no file system: web media
// passwords, progress percentages and texts, pinned block digests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class TStringList;
struct TStubData;

// Unscrambles a stored web media password: every character is first exclusive-or'ed
// with its zero-based position (low 8 bits); the result is read as pairs of
// hexadecimal digits, low digit first. A last unpaired character is ignored.
// Empty when a pair is not hexadecimal.
std::optional<std::string> UnscramblePassword(std::string_view scrambled);
// The inverse (what the packer stores).
std::string ScramblePassword(std::string_view password);

// The scrambled password of `block` in the web media password list (pairs of block
// name and password); falls back to the entry "offline"; empty when neither exists.
std::string WebPasswordOf(const TStringList& list, std::string_view block);

// Percentage of a piece of work: done * 100 / total + 1, at most 100. A total of 0
// (the library knows no size) counts as finished: 100.
int WorkPercentage(uint64_t done, uint64_t total);
// Percentage of file number `index` (1-based) out of `count`: (index-1)*100/count + 1,
// at most 100.
int ListPercentage(size_t index, size_t count);
// "<file name>, <percentage>% complete" with the translatable "% complete".
std::string ProgressLine(std::string_view path, int percentage);

// The compiler variable that pins a block's digest: "VOXLSHA256_" + block name
// without a final backslash.
std::string DigestVariableName(std::string_view block);
// The pinned SHA-256 (lower-case hexadecimal) of `block` in the stub data's compiler
// variables; empty when the block has none.
std::string PinnedDigestOf(const TStubData& stub, std::string_view block);
// SHA-256 of a file's contents in lower-case hexadecimal; empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// A block name with its final backslash ("OFFLINE\"), or without one.
std::string BlockFolderName(std::string_view block);
std::string BlockBareName(std::string_view block);

}  // namespace tarn
