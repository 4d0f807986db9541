#pragma once

namespace mk {

// Ends the library's threads at process exit when the host left its sound or movie manager
// running, before the library's own static objects (made when it was loaded) are destroyed: the
// movie manager's decode and conversion threads first, then the sound manager's. Called by the
// managers' creation; the first call registers the exit step, later calls do nothing.
void endLibraryThreadsAtExit();

}  // namespace mk
