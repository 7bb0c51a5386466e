#pragma once
// Steps 3 and 4: setup classes (DBCLA) with their class resets (DBCPS), and
// the setups (DBAJS) with the number of setups of each class.
#include <cstdint>

class OldRecord;

// Returns at once when the execution point is 3 or more; converts the
// classes, then their resets, and ends by saving 3.
void ConvertSetupClasses();
// Called by ConvertSetupClasses once the class ids are committed and findable.
void ConvertClassResets();
// Returns at once when the execution point is 4 or more; ends by saving 4.
// A setup whose code equals its class's code (letter case aside) stands for
// the class: no M_SETUP row, and a NULL id in the id map.
void ConvertSetups();

// GRADATIONTYPE of a DBCLA record (bytes 96-99); any other old value ends the
// run with "Setup class upgrade. Gradation type invalid:  %d. ...".
int32_t MapGradationType(const OldRecord& setupClass);
