#pragma once

#include <cstdint>
#include <string>

namespace platform::os {

// Captures the calling thread's return addresses, innermost first, skipping `skipFrames` frames
// above the caller. Returns how many were written.
int captureStack(void** frames, int maxFrames, int skipFrames);

// What is known about one code address: demangled function, source file and line where the
// debug information has them, and the module with the address's offset inside it.
struct FrameInfo {
  std::string function;
  std::string file;
  int line = 0;
  std::string module;
  uintptr_t moduleOffset = 0;
  // Bytes from the first instruction of the source line to the address (0 without a line).
  uintptr_t lineDisplacement = 0;
};

// `address` is a return address as captureStack stores it: function and line are looked up for the
// call instruction just before it. The module offset is that of the address itself.
FrameInfo describeFrame(void* address);

// The same for the address of an instruction itself (a faulting or current program counter).
FrameInfo describeInstruction(void* address);

// A C++ symbol in readable form; a name that is not mangled comes back unchanged.
std::string demangleSymbol(const char* name);

}  // namespace platform::os
