#pragma once

#include <cstdint>

// Number syntax of the pack text forms (JSON, YAML, JSON-RPC parameters). Blanks are the bytes 1 to
// 0x20; a sign run is any sequence of '+' and '-'.

// A sign run, then 1.# with an optional Q or S and one of nan/ind/inf, or one of nan.0 / inf.0 (any
// case), then only blanks.
bool zuPackIsSpecialNumber(const char* text);
// Decimal float syntax: digits with a point or an exponent (a plain integer is not a float).
bool zuPackIsFloatNumber(const char* text);
// A sign run, decimal digits (possibly none), then only blanks.
bool zuPackIsIntegerNumber(const char* text);
// "0x" or "0X", hexadecimal digits (possibly none), then only blanks.
bool zuPackIsHexNumber(const char* text);

// Number parsers: the syntaxes are tried in the order special, float, hexadecimal, integer. On failure
// they log "<text> is not number." and leave the out value untouched. Integer parses saturate at the
// signed 64-bit limits; integer parsers read every special form as 0x8000000000000000.
bool zuPackParseFloat(const char* text, float& out);
bool zuPackParseDouble(const char* text, double& out);
bool zuPackParseInt64(const char* text, int64_t& out);
bool zuPackParseUInt64(const char* text, uint64_t& out);

// A comma-separated vector of up to four components; missing ones stay (0, 0, 0, 1). At least one
// comma is needed; a fifth component is ignored.
bool zuPackParseVector(const char* text, float out[4]);

// "8N" 0, "8" 1, "16" 2, "32" 3, "64" 4, anything else -1 (the float precision selector).
int zuPackFloatPrecisionOfSize(const char* size);
// "8" 1, "16" 2, "32" 4, "64" 8, anything else 0 (the integer array width selector).
int zuPackIntWidthOfSize(const char* size);
