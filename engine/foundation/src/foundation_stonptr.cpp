#include "zu/foundation/singleton.h"

bool zuStonPtrCheckCall(const void* ptr_) { return zuASSERT(ptr_); }

bool zuStonPtrCheckRegister(const void* pointer, const void* mine) { return zuASSERT(!mine || !pointer); }
