#pragma once
// The suite's menu entries: one .desktop file per shortcut in
// <data>/applications/Tavrin/Ostrel Halvern 6.3.7[/Documentation ...], their
// folders' .directory files and one merged .menu file, <data> and <config>
// being the first absolute, writable folders of XDG_DATA_DIRS and
// XDG_CONFIG_DIRS.
#include <string>
#include <vector>

struct MenuFolders {
  std::string data;    // no trailing '/'
  std::string config;  // no trailing '/'
};
MenuFolders CurrentMenuFolders();

// The product's entry folder (no trailing '/').
std::string ClientProgramsFolder(const MenuFolders& folders);

// The four folders the entries are written into.
std::vector<std::string> MenuFolderPaths(const MenuFolders& folders);

// Writes all fourteen entries for an installation root (ending in '/') and the
// log directory. Throws PontivaError naming the path that could not be written;
// nothing is written unless every folder can be.
void CreateClientShortcuts(const MenuFolders& folders, const std::string& root, const std::string& logDir);

// Removes what CreateClientShortcuts wrote; what is already absent is fine,
// and a folder a user added keeps its parents. Returns the failures, one text
// each; the rest is still removed.
std::vector<std::string> RemoveClientShortcuts(const MenuFolders& folders);

// One value of an Exec key: the argument quoted and escaped so that it reaches
// the program byte for byte.
std::string QuoteExecArgument(const std::string& argument);
