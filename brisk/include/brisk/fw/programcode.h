#pragma once

namespace brisk::fw {

// True when `address` lies in the code of the program's own modules: the executable, the libraries
// in its folder and the C++ runtime library (also true before main, while they are still being
// found). The program's operator new serves other libraries from outside the engine heap.
bool isProgramCode(const void* address);

}  // namespace brisk::fw
