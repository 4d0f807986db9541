#pragma once

#include <string>

// File work of the unattended test mode, none of which follows a symbolic link out of its folder.
namespace brisk::game::testfiles {

bool isFolder(const std::string& path);
bool exists(const std::string& path);
// Makes the folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string& path);
// Whether `path`, with every link resolved, names an entry directly inside `folder` (resolved too).
bool liesDirectlyIn(const std::string& path, const std::string& folder);
// Removes everything inside `folder` (files and links first, then sub-folders, deepest first); a
// symbolic link is removed itself, never what it points at. The folder stays.
void removeContents(const std::string& folder);
// Copies `from` over `to` (the folders above `to` made as needed) in one step: a crash leaves `to`
// as it was or a whole copy; false on failure.
bool copyFile(const std::string& from, const std::string& to);
// Renames `from` over `to` in one step; false on failure.
bool moveFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);

}  // namespace brisk::game::testfiles
