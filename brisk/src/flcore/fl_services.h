#pragma once

// What the FL runtime takes from the framework services, in one place.

namespace brisk::flcore {

// Hands a text to the framework log: one debug entry per line.
void fl_write_log_lines(const char* text);

}  // namespace brisk::flcore
