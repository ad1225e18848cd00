// The textual form of a design ("object Name: TClass ... end"), as the
// authoring side keeps dialogs for review, and its conversion to and from the
// binary stream of dialogs/DesignStream.h.
//
// Text files are ANSI (Windows-1252). Compiling chooses value types the way the
// streaming system's own text converter does: the smallest integer type, 80-bit
// extended for numbers with a fraction or exponent, a short string up to 255
// characters and a long string beyond, a wide string when a character code
// #n above 127 occurs, True/False/nil as their own types, other identifiers as
// identifiers. Extensions: a float followed by s, c or d is a single, currency
// or date value; a collection item may carry an order value, "item [3]".
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "dialogs/DesignStream.h"
#include "dialogs/DialogRegistry.h"

namespace tarn {

class FormTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the text form; errors name the line and column.
TDesignComponent ParseFormText(std::string_view text);

// Prints the text form (lines ended by LF, two blanks of indentation per level).
// Types without a text form of their own print as the closest one that reads
// back to the same value: Double as extended, Utf8String as a string, Null as
// the identifier Null. Non-finite floats cannot be printed (FormTextError).
std::string PrintFormText(const TDesignComponent& root);

// Refuses (FormTextError) a design file image that the engine would refuse or
// that has no text form: larger than `maxBytes` (the engine's limit by default),
// anything the engine's reader refuses (nesting depth, node count, ...), or a
// float that is not a finite number of its type (infinite or NaN: no text form).
void CheckDesignFile(std::string_view image, size_t maxBytes = kMaxDesignFileBytes);

// The text form compiled to a design file image (WriteDesignResource of the
// parsed text) that passes CheckDesignFile.
std::string CompileFormText(std::string_view text, size_t maxBytes = kMaxDesignFileBytes);

}  // namespace tarn
