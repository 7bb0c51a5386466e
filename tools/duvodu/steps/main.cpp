// duvodu: converts the older product's database into the scheduler's schema.
#include "ConversionRun.h"
#include "StepTable.h"

int main(int argc, char** argv) { return duvodu::RunDuvodu(argc, argv, duvodu::ConversionSteps()); }
