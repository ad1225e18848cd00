// Text of Windows error codes (Win32 layer).
#pragma once
#include <string>

namespace tarn {
// The system's message for a Win32 error code, without the trailing line break.
// Inserts in the message ("%1" and the like) are filled with `object` (the file,
// key or name the failed call was about); with no object they are left out.
std::string SystemErrorText(unsigned long code, const std::string& object = std::string());
// The message text with its inserts filled as above (the portable half, for tests).
std::string FillMessageInserts(const std::string& message, const std::string& object);
}
