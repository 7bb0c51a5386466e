#pragma once
// What the window asks of the program's logic; the window test puts a double
// in its place.
#include <string>
#include <vector>

class PontivaController {
 public:
  virtual ~PontivaController() = default;
  virtual std::vector<std::string> Computers() = 0;
  virtual std::vector<std::string> Shares(const std::string& computer) = 0;
  // Throws on failure; returning means the workstation is set up.
  virtual void Configure(const std::string& computer, const std::string& share) = 0;
};

// The real logic: shares of the share base, the menu folders of XDG.
class WorkstationController : public PontivaController {
 public:
  std::vector<std::string> Computers() override;
  std::vector<std::string> Shares(const std::string& computer) override;
  void Configure(const std::string& computer, const std::string& share) override;
};
