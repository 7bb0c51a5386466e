#pragma once
// duvodu's run: start-up, the phases in their order, the finish and the
// top-level handlers. main() is RunDuvodu over the product's steps.
#include <cstdint>
#include <span>
#include <string>

struct ConversionStep;

// The whole program; returns the exit code (0, 1, or 255 for -1).
int RunDuvodu(int argc, char** argv, std::span<const ConversionStep> steps);

// The point the run chooses its phases by: 0 on a fresh run, the saved
// execution point on resume.
int32_t ResumePoint();

// What the run is doing, for the message of a failed allocation.
void SetRunActivity(std::string activity);
