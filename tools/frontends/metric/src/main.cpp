/*
 * Hands the arguments to MetricMain and returns its exit code.
 */
#include "Metric.h"

int main(int argc, char** argv) { return MetricMain(argc, argv); }
