#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

class zuPackVar;

// Text styles of the scalar printer.
namespace zuPackTextStyle {
enum : int {
  JSON = 0,        // typed and UINT forms in double quotes (JSON strings); null is "null"
  YAML_BLOCK = 1,  // null is "~"; every value is followed by a line end
  YAML_FLOW = 2,   // typed forms bare; null is "null"; no line end
};
}  // namespace zuPackTextStyle

// Prints one scalar pack value (anything but a list, dictionary, item or alias). Values plain JSON or
// YAML cannot express exactly are printed in the typed forms NAME SIZE ( CONTENT ) that
// zuPackStream::writeScalarText reads back. `plainNumbers` (JSON style only, never for vectors) prints
// UINT bare, floats JSON-safe and typed arrays as JSON arrays. Returns 0, or 10 for a value it does not
// print.
int zuPackDumpScalar(std::ostream& out, const zuPackVar& value, int style, bool plainNumbers);

// "%.20g", with ".0" appended when the text has neither '.' nor 'e' (so 1 is 1.0 and non-finite values
// read nan.0, inf.0, -inf.0); cut to the buffer.
void zuPackFormatFloat(char* buffer, size_t size, float value);
void zuPackFormatFloat(char* buffer, size_t size, double value);
// As zuPackFormatFloat, except that NaN and the infinities become the JSON strings "NaN", "Infinity"
// and "-Infinity" (with their double quotes).
void zuPackFormatJsonFloat(char* buffer, size_t size, float value);
void zuPackFormatJsonFloat(char* buffer, size_t size, double value);

// Length of the valid UTF-8 sequence at p (1 to 4, p < end), with its code point in `cp`; 0 when the
// bytes there are not one. Overlong forms, surrogates and code points above U+10FFFF are refused, as
// YAML and JSON readers refuse them.
size_t zuPackUtf8SequenceLength(const unsigned char* p, const unsigned char* end, uint32_t& cp);

// Writes a text escaped for a double-quoted JSON or YAML string (without the quotes): quote,
// backslash, \n, \t, \r, \b, \f, other control bytes as \u00XX; valid UTF-8 sequences pass unchanged and every
// byte that is not part of one is written as U+FFFD, so the rest of the text is never lost.
void zuPackWriteEscapedText(std::ostream& out, const char* text);
// The same for a text of known length.
void zuPackWriteEscapedText(std::ostream& out, const char* text, size_t length);
