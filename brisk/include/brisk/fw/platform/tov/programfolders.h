#pragma once

#include <string>

namespace brisk::fw {

// Where the program lives and where it writes. With "LICENSE.txt" beside the program (an installed
// copy) the work folder lies under the user's local application data: the last two "."-separated
// parts of the application identifier as folders ("jp.pvto.qel03" gives ".../pvto/qel03/"), made when
// missing. Otherwise the program folder is the work folder.
struct ProgramFolders {
  std::string programDirectory;  // '/' separators, no trailing '/'
  std::string workDirectory;
  bool licenceText = false;
};

ProgramFolders chooseProgramFolders(const std::string& programDirectory, const std::string& identifier,
                                    const std::string& localDataFolder);

// Chooses the folders of this process (program from /proc/self/exe, local data from XDG), gives them
// to the file layer and the framework, and keeps them for getProgramDirectory and the rest. False
// when a folder cannot be made or used.
bool setupDirectories(const std::string& identifier);
// The second half of setupDirectories: makes the chosen folders this process's.
bool useProgramFolders(ProgramFolders chosen);
const ProgramFolders& programFolders();
std::string getProgramDirectory();

// The text of "dep.dat" in the program folder (at most 255 bytes; empty without the file), read once.
std::string readDeployText(const std::string& programDirectory);
const std::string& getDeployText();

// The web page opened after shutdown when a program update is required; only http and https
// addresses are opened, others are logged and dropped.
void setExitPage(const std::string& url);
std::string pendingExitPage();
void openExitPage();

}  // namespace brisk::fw
