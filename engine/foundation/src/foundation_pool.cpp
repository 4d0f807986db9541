#include "zu/foundation/pool.h"

#include <string>

void zuPoolReportLeak(size_t count) {
  const std::string text = "<zuPool> memleak detected. (" + std::to_string(count) + " items)";
  zuAssertionFailure(text.c_str(), __FILE__, __LINE__);
}
