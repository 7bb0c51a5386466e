// Pontiva: sets a workstation up against the installation on a network share,
// or removes its menu entries again with /UNINSTALL (no window).
#include <FL/Fl.H>
#include <FL/x.H>

#include <iostream>

#include "PontivaController.h"
#include "PontivaForm.h"
#include "PontivaUninstall.h"

int PontivaMain(int argc, char** argv) {
  if (HasUninstallSwitch(argc, argv)) return RunUninstall(std::cerr);
  // FLTK would end the program itself without a display; say why instead.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::cerr << "Pontiva: cannot open the display; set DISPLAY to run the window\n";
    return 1;
  }
  fl_open_display(display);
  WorkstationController controller;
  PontivaForm form(controller);
  form.Run();
  return 0;
}

int main(int argc, char** argv) { return PontivaMain(argc, argv); }
