#pragma once
// A failure of the workstation set-up, shown to the user with its text.
#include <stdexcept>
#include <string>

class PontivaError : public std::runtime_error {
 public:
  explicit PontivaError(const std::string& text) : std::runtime_error(text) {}
};

inline constexpr char kNoShareName[] = "You must enter a share name";
inline constexpr char kInvalidInstallation[] =
    "The specified share does not refer to a valid Vudurorir network installation";
