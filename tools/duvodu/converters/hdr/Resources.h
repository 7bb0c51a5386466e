#pragma once
// Step 2: the default area, department and work center, the resources and
// resource models (DBRSC), then their locations, down times (DBART), allowed
// and denied relations (DBRRC) and the models' resource sequences.
#include <cstdint>

namespace duvodu {

class OldRecord;

class StepContext;

// The resources and models, then the parts below.
void ConvertResources(StepContext& step);
// Called by ConvertResources once the resource and model ids are findable.
void ConvertResourceLocation(StepContext& step);
void ConvertRscDownTimes(StepContext& step);
void ConvertAllowedDenied(StepContext& step);
void ConvertRscSequences(StepContext& step);

// The new types of a DBRSC record (bytes 180-183); any other old value ends
// the run with "Invalid RscType : %d" / "Invalid RscModelType : %d".
int32_t MapRscType(const OldRecord& resource);
int32_t MapRscModelType(const OldRecord& resource);

}  // namespace duvodu
