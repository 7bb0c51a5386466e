// The dictionary listing written to the file TDDSC names.
#include "generated.h"

namespace {

std::string text_of(const std::vector<unsigned char>& b) { return {b.begin(), b.end()}; }

TEST_F(Generated, NoListingWithoutTddsc) {
  const std::string db = generate("virtual");
  ASSERT_EQ(tdd_load_inf(db.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/list"));
}

TEST_F(Generated, ListingWithHeaderAndFilterForm) {
  const std::string a = generate("virtual");
  const std::string b = generate("small");
  const std::string list = root_ + "/list";
  setenv("TDDSC", list.c_str(), 1);
  ASSERT_EQ(tdd_load_inf(a.c_str()), 0);
  ASSERT_EQ(tdd_load_inf(b.c_str()), 1);
  const std::string out = text_of(read(list));
  // One file, both listings in load order.
  const size_t first = out.find("\n******************** " + a + " ********************\n");
  const size_t second = out.find("\n******************** " + b + " ********************\n");
  ASSERT_EQ(first, 0u) << out;
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(out.find("\n---------------- RECORDS ----------------\n"
                     " Ind nomrec numrec    fldrec    nbf siz    ajtrec       mdfrec       cntrec   "
                     "    recrec    log vid gen\n"
                     " --- ------ ------ ------------ --- --- ------------ ------------ ------------"
                     " ------------ --- --- ---\n"
                     "#  1 DBJOB   10001 CODJOB(1)      5  15 0            0            0            0  "
                     "            0   0   0 \n"),
            std::string::npos)
      << out;
  // AND(EQ(STA, Open), OR(GT(QTY, 7), LT(PRI, 0))): the OR in parentheses,
  // named values by name, numbers in ten columns.
  EXPECT_NE(out.find("\n------------- RECORD (ctrrec) -------------\n"
                     "DBOPN : STAJOB EQ OPEN       AND (QTYJOB GT          7 OR PRIJOB LT          0)\n"
                     "DBNON : QTYJOB GT        100\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("#  1 CODJOB   1000 117 string   DBJOB(1)       0   4 \n"), std::string::npos) << out;
  // A new run replaces the file.
  tdd_reset_for_tests();
  ASSERT_EQ(tdd_load_inf(b.c_str()), 0);
  EXPECT_EQ(text_of(read(list)).find("\n******************** " + b), 0u);
  EXPECT_EQ(text_of(read(list)).find(a), std::string::npos);
}

}  // namespace
