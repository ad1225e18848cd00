// Package-bound commands (the sixteen kinds the installer package carries out).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct TStubData;

extern const char* const kMissingHeader;  // "Unable to obtain command headers. Please rebuild your project."

// The command header of a line; a missing header raises kMissingHeader unless the
// run-start tolerance is on (then empty).
std::string CommandHeaderOf(const TStubData& stub, size_t line);
// Run start: "A<header>" marked FALSE for every line that has a header.
void ResetReachedProperties(const TStubData& stub);

}  // namespace tarn
