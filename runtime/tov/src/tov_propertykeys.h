#pragma once

// The flat property functions' shared steps: resolving a key text against what a handle names (a
// node, another object, or the instance itself) and reading, writing or calling the property found.

#include "zu/sg/propertydatabase.h"
#include "zu/tov/tov.h"

struct tovInstanceData;
namespace tov {
class Memory;
}

// With a node target the key is "<node path>.<property>" or "<node path>:<piece>.<property>"; with
// another target ".<property>"; without a target (the instance) its first character is skipped and
// the rest names an instance property. An empty accessor when nothing resolves.
zu::sg::zuPropertyAccessor tovResolveProperty(tovInstanceData* instance, zu::sg::zuMatter* target, const char* key);

// -99 without a property or for an absent value; else the value in a new block.
tovStatus tovReadProperty(const zu::sg::zuPropertyAccessor& property, tov::Memory** out);
// -99 without a property or when the setter refuses the value.
tovStatus tovWriteProperty(const zu::sg::zuPropertyAccessor& property, const void* packed);
// -99 without a property, -97 for one that is not a method; an absent result gives a read-only block
// holding the pack's null.
tovStatus tovCallProperty(const zu::sg::zuPropertyAccessor& property, const void* packed, tov::Memory** out);
