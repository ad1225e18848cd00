// PPMd variant H (PPMII) model with the 7z range decoder (method 030401).
#pragma once
#include <cstdint>
#include <memory>

namespace oru {

class InStream;

// Smallest and largest model orders 7z accepts.
constexpr unsigned kPpmdMinOrder = 2;
constexpr unsigned kPpmdMaxOrder = 64;
constexpr uint32_t kPpmdMinMemory = uint32_t(1) << 11;

}  // namespace oru
