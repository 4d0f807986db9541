#pragma once

#include <cstddef>
#include <cstdint>

#include "zu/pack/packformat.h"

class zuPackNameTable;

// Raw cursor functions over a zpk token stream. A position is a pointer to a token's first byte and
// `end` is one past the last byte of the buffer that holds it: no function reads at or beyond `end`,
// and a token that does not fit before it is malformed (a null position, type END or the decoder's
// failure value). Nothing here allocates or writes into the stream.

// Nesting limit of every recursive reader, copier and validator.
inline constexpr int zuPACK_MAX_DEPTH = 256;

int pack_type(const uint8_t* p, const uint8_t* end);
const uint8_t* pack_skip_padding(const uint8_t* p, const uint8_t* end);
// Length of the token at p in bytes (a container header counts alone), or -1 when the token is
// malformed or does not fit before end.
int64_t pack_token_length(const uint8_t* p, const uint8_t* end);
// The position after the token (PAD skipped); for a container header its first element. Null for a
// malformed token ("false" is asserted) or one that runs past end.
const uint8_t* pack_next(const uint8_t* p, const uint8_t* end);
// Text length, byte length, element or item count; -1 (assertion "false") for any other token.
int64_t pack_size(const uint8_t* p, const uint8_t* end);
int pack_arraystride_inner(uint8_t elementCode);
int pack_stride_inner(const uint8_t* p, const uint8_t* end);
int pack_stride(const uint8_t* p, const uint8_t* end);
int pack_subtype(const uint8_t* p, const uint8_t* end);
const uint8_t* pack_array_data(const uint8_t* p, const uint8_t* end);
int pack_float_precision_of_element(uint8_t elementCode);
int pack_float_precision(const uint8_t* p, const uint8_t* end);
// Text (null for hash forms) and hash of a key, tag, anchor or alias token; `hash` is left as the
// caller set it for any other token.
const char* pack_keylike(const uint8_t* p, const uint8_t* end, uint32_t& hash);
bool pack_dict_ishashsorted(const uint8_t* p, const uint8_t* end);
// Value of the item with that key hash (PAD skipped), null when absent.
const uint8_t* pack_dict_find(const uint8_t* p, const uint8_t* end, uint32_t hash);
// Root of a pack file: null without a valid header, when the root offset lies outside the block, or
// when the root is missing. Fills the name table when one is given and the root is a value.
const uint8_t* pack_root(const void* data, size_t size, zuPackNameTable* table);
// Steps over one whole value (anchor and tag wrappers, containers with their END), refusing nesting
// deeper than maxDepth. Null when the value is malformed or does not end before end.
const uint8_t* pack_skip_value(const uint8_t* p, const uint8_t* end, int maxDepth = zuPACK_MAX_DEPTH);
// Checks that one whole value starts at p and ends before end: every token fits, counts match their
// elements, dictionary elements are items, nesting stays within maxDepth. Returns the position after
// it or null.
const uint8_t* pack_validate(const uint8_t* p, const uint8_t* end, int maxDepth = zuPACK_MAX_DEPTH);

// Scalar decoders; a code of another kind asserts "false" and yields the failure value.
bool pack_get_bool(const uint8_t* p, const uint8_t* end);
int64_t pack_get_int(const uint8_t* p, const uint8_t* end);
int64_t pack_get_int64(const uint8_t* p, const uint8_t* end);
float pack_get_float_scalar(const uint8_t* p, const uint8_t* end);
double pack_get_double_scalar(const uint8_t* p, const uint8_t* end);
const char* pack_get_string(const uint8_t* p, const uint8_t* end);
// Four floats; all zero (and false) for anything else.
bool pack_get_vector(const uint8_t* p, const uint8_t* end, float out[4]);

// Typed copies of a scalar, an array (from `start`) or a list (from its first element) into dst;
// never more than `count` values; returns the number written.
int pack_copyto_int32(int32_t* dst, const uint8_t* p, const uint8_t* end, int start, int count);
int pack_copyto_uint32(uint32_t* dst, const uint8_t* p, const uint8_t* end, int start, int count);
int pack_copyto_float(float* dst, const uint8_t* p, const uint8_t* end, int start, int count);
int pack_copyto_double(double* dst, const uint8_t* p, const uint8_t* end, int start, int count);
int pack_copyto_string(const char** dst, const uint8_t* p, const uint8_t* end, int start, int count);
int pack_copyto_int64(int64_t* dst, const uint8_t* p, const uint8_t* end, int start, int count);
int pack_copyto_bool(bool* dst, const uint8_t* p, const uint8_t* end, int start, int count);
int pack_list_copyto_int32(int32_t* dst, const uint8_t* p, const uint8_t* end, int count);
int pack_list_copyto_uint32(uint32_t* dst, const uint8_t* p, const uint8_t* end, int count);
int pack_list_copyto_float(float* dst, const uint8_t* p, const uint8_t* end, int count);
int pack_list_copyto_double(double* dst, const uint8_t* p, const uint8_t* end, int count);
int pack_list_copyto_string(const char** dst, const uint8_t* p, const uint8_t* end, int count);
int pack_list_copyto_int64(int64_t* dst, const uint8_t* p, const uint8_t* end, int count);
int pack_list_copyto_bool(bool* dst, const uint8_t* p, const uint8_t* end, int count);
