#pragma once

namespace brisk::fw::util {

// The framework's codes for failed system calls, -11000 to -11424; -11200 for any other error.
constexpr int kSystemErrorOther = -11200;

// The code of the calling thread's last error (errno). Call it only after a failed call: no error
// (0) gives -11200 too.
int systemErrorCode();
// The code of an errno value.
int systemErrorCodeOf(int error);
// The code of a resolver result (getaddrinfo's EAI_* values).
int resolverErrorCode(int result);

}  // namespace brisk::fw::util
