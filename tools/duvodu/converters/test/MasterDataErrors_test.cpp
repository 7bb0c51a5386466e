// Steps 7 to 13: an old database with one bad code ends the step's run with
// the code's text.
#include <gtest/gtest.h>

#include <string>

#include "ConversionLog.h"
#include "ExecPoint.h"
#include "Items.h"
#include "KvErrorOf.h"
#include "ConverterFixture.h"
#include "Operations.h"
#include "StepRuns.h"

namespace duvodu {

namespace duvodutest {

namespace {

class MasterDataErrors : public ConverterTest {};
DUVODU_ON_BOTH_STANDINS(MasterDataErrors);

TEST_P(MasterDataErrors, ABadCodeEndsTheStepWithItsText) {
  struct Case {
    const char* defect;
    const char* python;
    int32_t step;
    const char* text;
  } cases[] = {
      // The lead time is mapped before the item type, so an unknown item
      // type fails there.
      {"item type 3", "db.add('PCE', 'x', cod='X', typ=3)", 7, "Invalid LeadTime : 3"},
      {"recommendation type 5", "db.add('PCE', 'x', cod='X', typ=0, rcm=5)", 7, "Invalid RcmType : 5"},
      {"resource kind 3 under a team", "db.add('GRS', 't', cod='T')\ndb.add('CMP', 'e', {20053: 't'}, qty=1, typ=3)", 9,
       "Invalid ResourceType : 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defect);
    ConverterFixture fixture(OldDb::FromPython("empty", c.python), {StandIn(), /*constraintsOff=*/true});
    ScopedOutputCapture capture;
    EXPECT_EQ(ErrorOf([&] { RunStep(c.step); }), c.text);
    EXPECT_EQ(GetExecPoint(), 0);
  }
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
