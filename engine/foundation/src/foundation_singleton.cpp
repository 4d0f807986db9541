#include "zu/foundation/singleton.h"

bool zuSingletonCheckCreate(const void* instance) {
  return zuASSERT(!instance && "シングルトンオブジェクトの多重生成を検出");
}

bool zuSingletonCheckDestroy(const void* self, const void* instance) {
  if (self == instance) return true;
  zuAssertionFailure("this == instance", __FILE__, __LINE__);
  return false;
}
