// Text of Windows error codes (Win32 layer).
#pragma once
#include <string>

namespace tarn {
// The system's message for a Win32 error code, without the trailing line break.
std::string SystemErrorText(unsigned long code);
}
