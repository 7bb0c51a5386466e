#pragma once
// Steps 3 and 4: setup classes (DBCLA) with their class resets (DBCPS), and
// the setups (DBAJS) with the number of setups of each class.
#include <cstdint>

namespace duvodu {

class OldRecord;

class StepContext;

// The classes, then their resets.
void ConvertSetupClasses(StepContext& step);
// Called by ConvertSetupClasses once the class ids are committed and findable.
void ConvertClassResets(StepContext& step);
// A setup whose code equals its class's code (letter case aside) stands for
// the class: no M_SETUP row, and a NULL id in the id map.
void ConvertSetups(StepContext& step);

// GRADATIONTYPE of a DBCLA record (bytes 96-99); any other old value ends the
// run with "Setup class upgrade. Gradation type invalid:  %d. ...".
int32_t MapGradationType(const OldRecord& setupClass);

}  // namespace duvodu
