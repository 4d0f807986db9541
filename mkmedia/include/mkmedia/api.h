#pragma once

// Symbols of libmkmedia are hidden unless marked: MK_API marks the classes and functions the library
// exports to its host.
#define MK_API __attribute__((visibility("default")))
