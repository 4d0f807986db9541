#pragma once

#include <string>

namespace platform::os {

// Folders of the user and the program. Each is read from the environment on every call (no
// caching), without a trailing '/'. XDG variables count only when they hold an absolute path.

// $HOME, else the account's home folder from the password database.
std::string homeFolder();
// The local application data: $XDG_DATA_HOME, else ~/.local/share.
std::string dataHomeFolder();
// Settings: $XDG_CONFIG_HOME, else ~/.config.
std::string configHomeFolder();
// The user's documents: $XDG_DOCUMENTS_DIR, else ~/Documents.
std::string documentsFolder();
// The user's desktop: $XDG_DESKTOP_DIR, else ~/Desktop.
std::string desktopFolder();
// Temporary files: the first set of zuTEMP, TEMP, TMPDIR, else /tmp.
std::string tempFolder();

// The running program's file (from /proc/self/exe) and the folder holding it; "" when unknown.
std::string programPath();
std::string programFolder();

}  // namespace platform::os
