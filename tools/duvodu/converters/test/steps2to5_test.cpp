// Steps 2 to 5 on one small old database: resources, setup classes, setups,
// setup durations and resource setups, each step run once for the suite and
// its rows, id-map entries and messages asserted by the tests.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConverterWalks.h"
#include "ExecPoint.h"
#include "IdMap.h"
#include "Resources.h"
#include "SQLConnection.h"
#include "SetupClasses.h"
#include "SetupDurations.h"
#include "StepRuns.h"
#include "ConverterFixture.h"

namespace duvodu {

namespace duvodutest {
using TextLines = std::vector<std::string>;

namespace {

// A Python script in a raw string, so escapes such as \x84 and \n reach Python unchanged. Records
// name each other by short handles, and the numbered keys are the sets that link them. The order
// of the add calls matters: r1, r2 and r3 become resources 1 to 3, and the setups are numbered in
// the same way. D supplies valid dates; r3 and cb have 0 instead to try the missing date.
const char* const kMasterData = R"(
od = describe.od
D = dict(cre=od('2024-01-15 09:00'), mod=od('2024-02-01 10:30'))
db.add('SEC', 'sec', cod='A')
db.add('HOR', 'cal', {20013: 'sec'}, cod='CAL', **D)

db.add('RSC', 'r1', {20016: 'cal'}, cod='R1', nom='Mill \x84', cst=10.0, lwt=1e-12, swt=2e-10, gwt=0.5,
       spr=0.25, exp=-5, bmx=9, bmn=0, dyn=3, typ=2, mdl=0, note='Main', loc='Hall 2\nBay 4', **D)
db.add('RSC', 'm1', cod='M1', nom='Model', lwt=1e-12, typ=1, mdl=1, **D)
db.add('RSC', 'r2', cod='R2', nom='Lathe', exp=4, bmn=3, bmx=5, typ=0, mdl=0, **D)
db.add('RSC', 'r3', cod='R3', nom='Drill', bmn=1, typ=1, mdl=0, cre=0, mod=0)
db.add('ART', 'dt1', {20017: 'r1'}, deb=od('2024-03-10 08:00'), fin=100)
db.add('ART', 'dt2', {20017: 'r2'}, deb=-1, fin=0)
db.add('ART', 'dt3', {20017: 'm1'}, deb=od('2024-03-12 08:00'), fin=od('2024-03-12 09:00'))
for rid, typ, frm, to in (('rr1', 3, 'm1', 'r2'), ('rr2', 2, 'r1', 'r2'), ('rr3', 1, 'm1', 'r1'),
                          ('rr4', 3, 'r2', 'r1'), ('rr5', 0, 'm1', 'r3'), ('rr6', 3, 'm1', 'r2'),
                          ('rr7', 2, 'r1', 'r2')):
    db.add('RRC', rid, {20019: frm, 20020: to}, typ=typ)

db.add('CLA', 'ca', cod='CA', swt=1e-12, gwt=1e-9, grd=0, sch=1, note='Class A', **D)
db.add('CLA', 'cb', cod='CB', swt=0.0, gwt=2.0, grd=2, sch=0, cre=0, mod=od('2024-02-01 10:30'))
db.add('CLA', 'cc', cod='CC', grd=1, **D)
db.add('CPS', 'rs1', {20008: 'ca', 20007: 'cb'})
db.add('CPS', 'rs2', {20008: 'ca', 20007: 'cb'})
db.add('CPS', 'rs3', {20008: 'cb', 20007: 'cc'})
db.add('AJS', 's1', {20009: 'ca'}, cod='S1', lvl=-2, note='First')
db.add('AJS', 'sa', {20009: 'ca'}, cod='ca', note='Stands for its class')
db.add('AJS', 's2', {20009: 'ca'}, cod='S2', lvl=1)
db.add('AJS', 's3', {20009: 'ca'}, cod='S3')
db.add('AJS', 'sb', {20009: 'cb'}, cod='CB')
db.add('AJS', 's4', {20009: 'cb'}, cod='S4')
for rid, a, b, res, bck, fwd in (('ch1', 's1', 's2', None, 300, 600), ('ch2', 's1', 's1', 'r1', 5, 7),
                                 ('ch3', 's2', 'sa', None, 90, 45), ('ch4', 'sa', 's3', 'r2', 80, 40),
                                 ('ch5', 'sa', 'sb', None, 0, 500), ('ch6', 'sb', 'sa', 'r1', 0, 250),
                                 ('ch7', 's4', 'sb', 'm1', 11, 22)):
    owners = {20010: a, 20012: b}
    if res:
        owners[20011] = res
    db.add('AAC', rid, owners, bck=bck, fwd=fwd)
for rid, su, res, t in (('rc1', 's1', 'r1', od('2024-03-01 08:00')), ('rc2', 's1', 'r1', od('2024-03-02 08:00')),
                        ('rc3', 's2', 'r1', 0), ('rc4', 's1', 'r1', od('2024-03-03 08:00')),
                        ('rc5', 'sa', 'r2', od('2024-03-01 08:00')), ('rc6', 's3', 'r2', -1),
                        ('rc7', 's2', 'm1', od('2024-03-01 08:00'))):
    db.add('RAC', rid, {20021: su, 20022: res}, dat=t)
)";

// The INSERT below has the same 7 written out, so the two must change together. R1's row is
// expected to show it as its calendar.
constexpr int32_t kCalendarId = 7;

// Steps 2 to 5 run once per stand-in, under Paris time.
struct MasterDataConverted {
  // The order in this constructor matters: the calendar and its id must be in place before step 2,
  // and later steps look up ids that earlier ones stored. An error does not stop the constructor;
  // it stays in the step's outcome, where the tests check it first.
  explicit MasterDataConverted(Flavour flavour) : fixture(OldDb::FromPython("empty", kMasterData), {flavour}) {
    SetZone("Europe/Paris");
    // The calendar step is not run: its one calendar is given.
    fixture.Target().Execute("INSERT INTO M_CALENDAR (CALENDARID, CODE) VALUES (7, 'CAL')");
    // Ties the old calendar's address to id 7, as the calendar step would have done, so that R1's
    // link through set 20016 can be resolved.
    ForEachRecord(oldrec::kDbhor,
                  [](OldRecord& calendar) { AddPendingId(calendar.Address(), SQLId(kCalendarId), IdKind::kPrimary); });
    // Moves the pending id into the map before step 2 needs it.
    MovePendingIds();
    runs["resources"] = RunCaptured(2);
    runs["classes"] = RunCaptured(3);
    runs["setups"] = RunCaptured(4);
    runs["durations"] = RunCaptured(5);
  }
  ConverterFixture fixture;
  // Outcomes by step name. The log and error of a step stay readable after later steps have run.
  std::map<std::string, StepOutcome> runs;
};

class Steps2To5 : public ConverterSuite<MasterDataConverted> {
 protected:
  // The zone was changed by the suite's constructor and would otherwise stay on Paris for suites
  // that run later in the same process.
  static void TearDownTestSuite() {
    ConverterSuite::TearDownTestSuite();
    SetZone("UTC");
  }

  // The name must be one of the four keys filled by the constructor; the index operator would
  // insert a new, default outcome for another name.
  static const StepOutcome& Step(const char* name) { return Suite().runs[name]; }
  static TestTarget& Target() { return Suite().fixture.Target(); }
  static TextLines Query(const std::string& sql) { return Rows(Target(), sql); }
  static std::string Value(const std::string& sql) { return Target().QueryValue(sql); }
  // The new id of an old record of the type, found by its code at byte 8.
  static SQLId IdOf(int32_t recordType, const std::string& code, IdKind kind) {
    // Stays as constructed if no record has the code. The comparison respects case, which the
    // tests rely on to find the setup 'ca', and a later match would overwrite an earlier one.
    SQLId id;
    ForEachRecord(recordType, [&](OldRecord& record) {
      if (record.TextFrom(oldrec::kCode) == code) id = LookupNewId(record.Address(), kind);
    });
    return id;
  }
};
DUVODU_ON_BOTH_STANDINS(Steps2To5);

// ---- step 2 ----

TEST_P(Steps2To5, ResourcesGetTheirColumnsWithTheValueRules) {
  ASSERT_EQ(Step("resources").error, kNoError);
  // R1 carries most of the rules: loss weight 1e-12 becomes 0.0 while setup weight 2e-10 is kept,
  // experience -5 becomes 0, minimum batch 0 becomes 1, and byte 84 of the name arrives as E4. R2
  // and R3 have no calendar and get null. M1 is missing because models go to another table.
  EXPECT_EQ(Query("SELECT RESOURCEID, WORKCENTERID, CALENDARID, CODE, NAME, HOURLYSTDCOST, LOSSWEIGHT, SETUPWEIGHT,"
                  " GRADATIONWEIGHT, EXPERIENCE, RSCTYPE, DYNAMICBUFFER, BATCHINGMINCAP, BATCHINGMAXCAP,"
                  " SETUPPRODRATIO, TOOLUSE, TOOLMAXUSE, TOOLREWORK, TOOLSCHCONSTRAINT, TOOLACTIVE"
                  " FROM M_RESOURCE ORDER BY RESOURCEID"),
            (TextLines{"1|1|7|R1|Mill \xe4|10.0|0.0|2.0e-10|0.5|0|2|3|1|9|0.25|0|0|0|1|1",
                       "2|1|<null>|R2|Lathe|0.0|0.0|0.0|0.0|4|0|0|3|5|0.0|0|0|0|1|1",
                       "3|1|<null>|R3|Drill|0.0|0.0|0.0|0.0|0|1|0|1|0|0.0|0|0|0|1|1"}));
  // The inner join leaves R1, the one resource with a note. Location and note both gain a closing
  // line break, also after a text that already has two lines.
  EXPECT_EQ(Query("SELECT r.CREATIONDATE, r.MODIFICATIONDATE, r.LOCATION, n.NOTE FROM M_RESOURCE r"
                  " JOIN M_NOTE n ON n.NOTEID = r.NOTEID"),
            (TextLines{"2024-01-15 09:00:00|2024-02-01 10:30:00|Hall 2\nBay 4\n|Main\n"}));
  // R2 and R3 have no location, which must be stored as null and not as empty text.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM M_RESOURCE WHERE LOCATION IS NULL"), "2");
  // Old dates 0 become the time of the run.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM M_RESOURCE WHERE CODE = 'R3' AND CREATIONDATE > '2025-01-01'"), "1");
}

TEST_P(Steps2To5, ModelsBecomeRscModelRowsAndBothKindsAreInTheIdMap) {
  ASSERT_EQ(Step("resources").error, kNoError);
  // Models are numbered apart from resources, so M1 gets 1 although resource R1 has 1 too.
  EXPECT_EQ(Query("SELECT RSCMODELID, CODE, DESCRIPTION, LOSSWEIGHT, RSCMODELTYPE, DYNAMICBUFFER, TOOLSCHCONSTRAINT"
                  " FROM M_RSCMODEL"),
            (TextLines{"1|M1|Model|0.0|1|0|0"}));
  EXPECT_EQ(IdOf(oldrec::kDbrsc, "R2", IdKind::kResource).value, 2);
  EXPECT_EQ(IdOf(oldrec::kDbrsc, "M1", IdKind::kRscModel).value, 1);
  // An old resource record is entered under one kind, never both. Looking up a model as a resource
  // therefore gives null, which explains the null resource ids in the down times and allowed pairs
  // below.
  EXPECT_TRUE(IdOf(oldrec::kDbrsc, "M1", IdKind::kResource).IsNull());
  EXPECT_TRUE(IdOf(oldrec::kDbrsc, "R1", IdKind::kRscModel).IsNull());
}

TEST_P(Steps2To5, TheDefaultAreaDepartmentAndWorkCenterHoldEveryResource) {
  ASSERT_EQ(Step("resources").error, kNoError);
  // Inner joins along the chain return a row only if the work center points to the department and
  // the department to the area. That the resources use it is seen in their WORKCENTERID of 1.
  EXPECT_EQ(Query("SELECT a.CODE, d.CODE, w.CODE, w.CAPACITY, w.DESCRIPTION FROM M_WORKCENTER w"
                  " JOIN M_DEPARTMENT d ON d.DEPARTMENTID = w.DEPARTMENTID JOIN M_AREA a ON a.AREAID = d.AREAID"),
            (TextLines{"DEFAULT-AREA|DEFAULT-DEPARTMENT|DEFAULT-WORK-CENTER|0|Created by conversion program"}));
}

// The added second turns old end 100 into 101, which is 100 seconds after the start of 1986, hence
// 00:01:40. An end of 0 gets no second and stays null.
TEST_P(Steps2To5, DownTimesEndOneSecondLaterAndKeepAModelsNullResource) {
  ASSERT_EQ(Step("resources").error, kNoError);
  // End 100 is old 101; end 0 is no date; start -1 is reported and 1986.
  EXPECT_EQ(Query("SELECT RESOURCEID, STARTDATE, ENDDATE, NOTEID FROM M_RSCDOWNTIME ORDER BY STARTDATE"),
            (TextLines{"2|1986-01-01 00:00:00|<null>|<null>", "1|2024-03-10 08:00:00|1986-01-01 00:01:40|<null>",
                       "<null>|2024-03-12 08:00:00|2024-03-12 09:00:01|<null>"}));
  EXPECT_NE(Step("resources")
                .log.find("\nDate out of range in DBART (startDate) [Resource: R2 ]"
                          "\nDate was set to Jan 1st 1986 00:00:00"),
            std::string::npos)
      << Step("resources").log;
}

// Type 3 relations become allowed pairs and type 2 denied ones. rr1 (m1 to r2) gives null and 2,
// rr4 (r2 to r1) gives 2 and 1; rr6 repeats rr1 and rr7 repeats rr2.
TEST_P(Steps2To5, AllowedAndDeniedPairsAreWrittenOnceWithTheModelsNullId) {
  ASSERT_EQ(Step("resources").error, kNoError);
  EXPECT_EQ(Query("SELECT ALLOWEDFROMRSCID, ALLOWEDTORSCID FROM M_ALLOWED ORDER BY ALLOWEDTORSCID"),
            (TextLines{"2|1", "<null>|2"}));
  EXPECT_EQ(Query("SELECT DENIEDFROMRSCID, DENIEDTORSCID FROM M_DENIED"), (TextLines{"1|2"}));
  // The message prints the model's null id as -1. Two pairs with a null on the same side count as
  // repeats here, although SQL does not treat nulls as equal.
  EXPECT_NE(Step("resources").log.find("Repeated pair left out of M_ALLOWED (-1, 2) [DBRRC"), std::string::npos);
  EXPECT_NE(Step("resources").log.find("Repeated pair left out of M_DENIED (1, 2) [DBRRC"), std::string::npos);
}

// Relations starting at a model number its sequence whatever their type: rr1, rr3 and rr5 have
// types 3, 1 and 0 and give R2, R1 and R3 the numbers 1 to 3.
TEST_P(Steps2To5, AModelsRelationsNumberItsSequenceInSetOrder) {
  ASSERT_EQ(Step("resources").error, kNoError);
  // rr6 repeats rr1's resource: left out, and it takes no number.
  EXPECT_EQ(Query("SELECT RSCMODELID, RESOURCEID, SEQUENCENUMBER FROM M_RSCSEQUENCE ORDER BY SEQUENCENUMBER"),
            (TextLines{"1|2|1", "1|1|2", "1|3|3"}));
  // The pair is printed as resource, then model, the reverse of the column order in the query
  // above.
  EXPECT_NE(Step("resources").log.find("Repeated pair left out of M_RSCSEQUENCE (2, 1)"), std::string::npos);
}

TEST_P(Steps2To5, ResourceSummariesFollowTheirProcessingLines) {
  const std::string& log = Step("resources").log;
  // The first summary continues the processing line after two tabs, while the next starts on its
  // own line with four. Allowed shows 2 and Denied 1, so repeated pairs are not counted.
  for (const char* line :
       {"Processing DBRSC\t\t-            Resource :        3", "\t\t\t\t-            RscModel :        1",
        "-         RscDownTime :        3", "-             Allowed :        2", "-              Denied :        1"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// ---- steps 3 and 4 ----

TEST_P(Steps2To5, SetupClassesSnapTinyWeightsAndMapTheirGradationType) {
  ASSERT_EQ(Step("classes").error, kNoError);
  // CA's weight 1e-12 becomes 0.0, but 1e-9 is large enough to stay. Gradations 0, 2 and 1 become
  // 1, 3 and 2. The 500 for CA comes from step 5, which had already run when this query is made.
  EXPECT_EQ(Query("SELECT SETUPCLASSID, CODE, SETUPWEIGHT, GRADATIONWEIGHT, GRADATIONTYPE, SCHSETUP, DEFDURATION,"
                  " RESETDURATION, MCHUSED, MCHSTATE, TOOLUSED, TOOLSTATE, EMPUSED, SEQUENCENUMBER"
                  " FROM M_SETUPCLASS ORDER BY SETUPCLASSID"),
            (TextLines{"1|CA|0.0|1.0e-09|1|1|500|<null>|1|1|1|0|1|0", "2|CB|0.0|2.0|3|0|<null>|<null>|1|1|1|0|1|0",
                       "3|CC|0.0|0.0|2|0|<null>|<null>|1|1|1|0|1|0"}));
  // Set 20008 gives the affected-side id in AFFECTSID and set 20007 the one in AFFECTEDBYID: rs1
  // becomes 1 and 2, rs3 becomes 2 and 3. rs2 repeats rs1.
  EXPECT_EQ(Query("SELECT AFFECTSID, AFFECTEDBYID FROM M_CLASSRESET ORDER BY AFFECTSID"), (TextLines{"1|2", "2|3"}));
  EXPECT_NE(Step("classes").log.find("Repeated pair left out of M_CLASSRESET (2, 1) [DBCPS"), std::string::npos)
      << Step("classes").log;
  // This summary counts the three old records, though the repeated one made no row.
  EXPECT_NE(Step("classes").log.find("-          ClassReset :        3"), std::string::npos);
}

// A setup stands for its class when the codes match regardless of case, as 'ca' does for CA. In
// the order of the script, s1, sa, s2, s3, sb and s4 take the ids 1 to 6, which leaves gaps at 2
// and 5.
TEST_P(Steps2To5, ASetupStandingForItsClassMakesNoRowNoNoteAndNoCount) {
  ASSERT_EQ(Step("setups").error, kNoError);
  // Ids 2 and 5 are used up by the setups standing for CA and CB.
  EXPECT_EQ(Query("SELECT SETUPID, SETUPCLASSID, CODE, GRADATIONLEVEL, CREATIONDATE FROM M_SETUP ORDER BY SETUPID"),
            (TextLines{"1|1|S1|-2|2024-01-15 09:00:00", "3|1|S2|1|2024-01-15 09:00:00", "4|1|S3|0|2024-01-15 09:00:00",
                       "6|2|S4|0|" + Value("SELECT CREATIONDATE FROM M_SETUP WHERE SETUPID = 6")}));
  // A setup takes its class's dates; CB's creation date 0 is the time of the run.
  EXPECT_GT(Value("SELECT CREATIONDATE FROM M_SETUP WHERE SETUPID = 6"), "2025-01-01");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM M_NOTE WHERE NOTE LIKE 'Stands%'"), "0");
  // STATECOUNT leaves out the setups that stand for a class: CA keeps S1, S2 and S3, CB keeps S4,
  // and CC has none.
  EXPECT_EQ(Query("SELECT CODE, STATECOUNT FROM M_SETUPCLASS ORDER BY CODE"), (TextLines{"CA|3", "CB|1", "CC|0"}));
  // Without a row there is no primary id, but the class id is stored. Ordinary setups such as S4
  // have a class id as well, so a missing primary id is what tells the two apart.
  EXPECT_TRUE(IdOf(oldrec::kDbajs, "ca", IdKind::kPrimary).IsNull());
  EXPECT_EQ(IdOf(oldrec::kDbajs, "ca", IdKind::kSetupClass).value, 1);
  EXPECT_EQ(IdOf(oldrec::kDbajs, "S4", IdKind::kSetupClass).value, 2);
  EXPECT_NE(Step("setups").log.find("-               Setup :        4"), std::string::npos) << Step("setups").log;
}

// ---- step 5 ----

TEST_P(Steps2To5, ChangeoversBecomeDurationsOrDefaultsByWhatTheirSetupsStandFor) {
  // The forward time runs from the first setup to the second, the backward time the other way. ch3
  // goes from S2 to a class, so S2 gets 45 from and 90 to; ch4 has S3 second, so it gets 80 from
  // and 40 to. M1 has no resource id, which is why ch7 ends up in the setup's own defaults.
  ASSERT_EQ(Step("durations").error, kNoError);
  // ch1 both ways (forth 600, back 300), ch2 a setup with itself once.
  EXPECT_EQ(Query("SELECT SETUPFROMID, SETUPTOID, RESOURCEID, DURATION FROM M_SETUPDURATION"),
            (TextLines{"1|3|<null>|600", "3|1|<null>|300", "1|1|1|7"}));
  // ch3 (setup, class), ch7 (setup, class) on a model: the setup's defaults.
  EXPECT_EQ(Query("SELECT SETUPID, DEFDURATIONFROM, DEFDURATIONTO FROM M_SETUP WHERE DEFDURATIONFROM IS NOT NULL"),
            (TextLines{"3|45|90", "6|22|11"}));
  // ch4 (class, setup) with a resource.
  EXPECT_EQ(Query("SELECT SETUPID, RESOURCEID, DEFDURATIONFROM, DEFDURATIONTO FROM M_DEFRSCSETUP"),
            (TextLines{"4|2|80|40"}));
  // ch5 class/class: the first setup's class; ch6 with a resource.
  EXPECT_EQ(Value("SELECT DEFDURATION FROM M_SETUPCLASS WHERE CODE = 'CA'"), "500");
  // ch6 links two classes on R1, and its forward time 250 goes to the class of the first setup,
  // CB.
  EXPECT_EQ(Query("SELECT SETUPCLASSID, RESOURCEID, DEFDURATION FROM M_DEFRSCSETUPCLASS"), (TextLines{"2|1|250"}));
  // ch1 makes two rows and ch2 one. Changeovers that became defaults are not in this count.
  EXPECT_NE(Step("durations").log.find("-       SetupDuration :        3"), std::string::npos);
}

TEST_P(Steps2To5, ResourceSetupsAreWrittenOncePerPair) {
  ASSERT_EQ(Step("durations").error, kNoError);
  // rc3 has date 0 and rc6 has -1, and both rows are stored with 1986. rc5 makes no row because
  // its setup stands for a class, and neither does rc7, whose resource is a model.
  EXPECT_EQ(Query("SELECT SETUPID, RESOURCEID, FOLLOWUPDATE FROM M_RSCSETUP"),
            (TextLines{"1|1|2024-03-01 08:00:00", "3|1|1986-01-01 00:00:00", "4|2|1986-01-01 00:00:00"}));
  const std::string& log = Step("durations").log;
  // rc2 and rc4 repeat the pair of rc1, so there are two messages and the date of the first
  // record, 1 March, stays.
  EXPECT_EQ(Occurrences(log, "Repeated pair left out of M_RSCSETUP (1, 1)"), 2u) << log;
  EXPECT_NE(log.find("\nDate out of range in DBRAC (transactiondate) [Setup:S3, Resource:R2]"
                     "\nDate was set to Jan 1st 1986 00:00:00"),
            std::string::npos)
      << log;
  EXPECT_EQ(GetExecPoint(), 5);
}

// Last: it takes the suite's target apart.
TEST_P(Steps2To5, AFailedLastFlushOfStepThreeKeepsTheEarlierExecutionPoint) {
  // Puts a known earlier point, 2, in memory and in the file before step 3 runs again, so that a
  // wrongly saved 3 would show.
  SetExecPoint(2);
  ASSERT_EQ(WriteExecPointFile(), Status::Ok());
  const std::string path = ResumeFilePath("execpoint.bin");
  Target().Connection().Rollback();
  // Rows of the first run have to go, resets before the classes they name, so that the second run
  // fails at the renamed table and not on classes already present.
  Target().Execute("DELETE FROM M_CLASSRESET");
  Target().Execute("DELETE FROM M_SETUPCLASS");
  // The resets' table is gone: their rows fail when the step flushes them.
  Target().Execute("ALTER TABLE M_CLASSRESET RENAME TO M_CLASSRESET_AWAY");
  const StepOutcome failed = RunCaptured(3);
  // Undoes what the failed run left open before the table gets its name back.
  Target().Connection().Rollback();
  Target().Execute("ALTER TABLE M_CLASSRESET_AWAY RENAME TO M_CLASSRESET");
  EXPECT_NE(failed.error, kNoError);
  // The log must reach the class resets, which shows that the step failed late and not before its
  // last part.
  EXPECT_NE(failed.log.find("Processing DBCPS"), std::string::npos) << failed.log;
  // Reading the file replaces the point held in memory, so the next check is about what was saved:
  // 2, because step 3 did not finish.
  EXPECT_EQ(ReadExecPointFile(), Status::Ok());
  EXPECT_EQ(GetExecPoint(), 2);
}

}  // namespace
}  // namespace duvodutest

}  // namespace duvodu
