#pragma once
// Computers and shares of the network as folders of a share base folder
// ($PONTIVA_SHARE_BASE, default /net): <base>/<computer>/<share>/.
#include <string>
#include <vector>

std::string ShareBase();
// The computers: the sub-folders of the base, sorted, without hidden (dot)
// folders. Unreadable: none.
std::vector<std::string> ListNetworkComputers();
// The shares of a computer (this host when empty), sorted, without the hidden
// ones whose names end in '$'. Unreadable: none.
std::vector<std::string> ListComputerShares(const std::string& computer);
std::string LocalComputerName();
