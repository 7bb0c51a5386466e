#pragma once
// The dialog "Central Deployment Client Configuration": a computer and a share
// picked or typed, OK to set the workstation up, Cancel to leave it alone.
#include <functional>
#include <memory>
#include <string>

#include "PontivaController.h"

class PontivaForm {
 public:
  using Alert = std::function<void(const std::string&)>;
  // The alert defaults to an FLTK message box; the window is built, not shown.
  explicit PontivaForm(PontivaController& controller, Alert alert = {});
  ~PontivaForm();
  PontivaForm(const PontivaForm&) = delete;
  PontivaForm& operator=(const PontivaForm&) = delete;

  // Shows the window centred and runs until OK succeeds or the dialog is cancelled.
  void Run();

  // What the handlers do, callable without a display.
  void SetComputer(const std::string& text);
  void SetShare(const std::string& text);
  std::vector<std::string> OpenComputerList();
  std::vector<std::string> OpenShareList();
  void PressOk();
  bool Done() const;

  struct Widgets;

 private:
  std::unique_ptr<Widgets> w_;
};
