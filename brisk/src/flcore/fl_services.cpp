#include "brisk/src/flcore/fl_services.h"

#include <csignal>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/stringutil.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/os/debug.h"

namespace brisk::flcore {

void fl_report_check(const char* file, int line, const char* expression) {
  // The report stops in an attached debugger itself while the debug switch is on.
  if (platform::os::debuggerAttached() && !fw::frame::debugSwitch()) std::raise(SIGTRAP);
  fw::reportAssertion(file, line, expression, nullptr);
}

void fl_write_log_lines(const char* text) { fw::writeLogLines(text); }

void* fl_nm_allocate(std::size_t size) { return nutmeg::NmMemoryObjectAttr::operator new(size, 0); }
void fl_nm_release(void* block) { nutmeg::NmMemoryObjectAttr::operator delete(block); }

}  // namespace brisk::flcore
