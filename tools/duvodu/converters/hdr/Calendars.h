#pragma once
// Step 1: calendars (DBHOR), their workshifts (DBQRT) and the moments of the
// workshifts (DBMMT) into M_CALENDAR, M_WORKSHIFT and M_PERIOD.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace duvodu {

class StepContext;

void ConvertCalendars(StepContext& step);

// How the moments of one workshift pair up into periods. The moments are
// sorted ascending in place; the first `paired` of them form the periods
// (k, k+1) and the workshift's span. An odd last moment has no partner and
// is left out (lone); a workshift with fewer than two moments has no span.
struct MomentPairs {
  size_t paired = 0;
  bool lone = false;
};
MomentPairs PairMoments(std::vector<int32_t>& moments);

}  // namespace duvodu
