#pragma once
// The installation root "<base>/<computer>/<share>/", this host's name for an
// empty computer. Throws PontivaError for an empty share ("You must enter a
// share name") and for names that would leave the share base.
#include <string>

std::string InstallationRoot(const std::string& computer, const std::string& share);
