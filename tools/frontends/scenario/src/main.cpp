/*
 * Hands the arguments to ScenarioMain and returns its exit code.
 */
#include "Scenario.h"

int main(int argc, char** argv) { return ScenarioMain(argc, argv); }
