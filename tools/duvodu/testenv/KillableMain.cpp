// duvodu with the kill switch (KillSwitch.h): the product's steps, for the
// tests that kill a whole run at a named point and resume it.
#include "ConversionRun.h"
#include "KillSwitch.h"
#include "StepTable.h"

int main(int argc, char** argv) {
  return duvodu::RunDuvodu(argc, argv, duvodu::ConversionSteps(), duvodu::duvodutest::KillableEnv());
}
