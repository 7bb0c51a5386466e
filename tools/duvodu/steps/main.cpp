// duvodu: converts the older product's database into the scheduler's schema.
#include "ConversionRun.h"
#include "StepTable.h"

int main(int argc, char** argv) { return RunDuvodu(argc, argv, ConversionSteps()); }
