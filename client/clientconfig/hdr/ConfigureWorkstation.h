#pragma once
// The OK action: checks the installation on the share, creates its Gantt-chart
// and log directories and writes the menu entries. Throws PontivaError.
#include <string>
#include <vector>

#include "ClientShortcuts.h"

void ConfigureWorkstation(const std::string& computer, const std::string& share, const MenuFolders& folders);

// Creates a directory with its missing parents; throws PontivaError naming the
// path that is in the way or cannot be made.
void CreateDirectories(const std::string& path);

// Why a folder could not be created or written into ("" when it can): judged
// on the folder when it exists, else on its nearest existing parent.
struct WriteProblem {
  std::string text;
  bool rights = false;  // missing write access rather than something in the way
};
WriteProblem FolderWriteProblem(const std::string& folder);

// Throws PontivaError for the first of the folders that cannot be created or
// written into, before anything is; a missing right is explained.
void CheckFoldersWritable(const std::vector<std::string>& folders, const MenuFolders& menu);
