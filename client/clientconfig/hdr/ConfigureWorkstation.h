#pragma once
// The OK action: checks the installation on the share, creates its Gantt-chart
// and log directories and writes the menu entries. Throws PontivaError.
#include <string>

#include "ClientShortcuts.h"

void ConfigureWorkstation(const std::string& computer, const std::string& share, const MenuFolders& folders);

// Creates a directory with its missing parents; throws PontivaError naming the
// path that is in the way or cannot be made.
void CreateDirectories(const std::string& path);
