// Symbolic names and filter programs over a small dictionary built in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KVCOREAlloc.h"
#include "tdd_records.h"

namespace {

// Abbreviation rows (column 0, column 1): 1 "abc", 2 "1abc", 3 "ORD", 4 "2X",
// 5 "QTY", 6 "OPEN", 7 "---", 8 a name of 45 characters.
struct Dictionary : testing::Test {
  void SetUp() override {
    const char* texts[] = {"abc",   "Abc",  "1abc", "One", "ORD",
                           "Order", "2X",   "Two",  "QTY", "Quantity",
                           "open",  "Open", "---",  "---", "averyveryverylongabbreviationofmorethan41ch",
                           "x"};
    d.strings.push_back('\0');
    for (const char* t : texts) {
      d.abbrevs.push_back(int32_t(d.strings.size()));
      d.strings.insert(d.strings.end(), t, t + std::strlen(t) + 1);
    }
    d.abbrev_columns = 2;
    d.abbrev_count = int32_t(d.abbrevs.size() / 2);
    d.types.resize(17);
    d.types[16].fsttyp = 1;
    d.types[16].nbv = 2;
    d.macros = {{0, 0, 0}, {7, 2, 16}, {6, 2, 16}};
    tdd_record r0, r1, r2, r3;
    r1.nomrec = 1;
    r1.fldrec = 1;
    r1.nbf = 3;
    r1.siz = 16;
    r2.nomrec = 2;
    r3.nomrec = 3;
    d.records = {r0, r1, r2, r3};
    tdd_field f0, f, g, h;
    f.nomfld = 4, f.recfld = 3, f.siz = 4, f.ofs = 0;  // 2X of ORD
    g.nomfld = 5, g.recfld = 3, g.siz = 2, g.ofs = 4;  // QTY of ORD
    h.nomfld = 8, h.recfld = 1, h.siz = 8, h.ofs = 8;
    d.fields = {f0, f, g, h};
    tdd_set s;
    s.nomset = 3;
    s.nomset2 = 5;
    d.sets = {s};
    tdd_set_current_dictionary(&d);
  }
  void TearDown() override { tdd_set_current_dictionary(nullptr); }
  tdd_dictionary d;
};

TEST_F(Dictionary, RecordSetAndFieldNames) {
  EXPECT_STREQ(tdd_record_name(10001), "DBABC");
  EXPECT_STREQ(tdd_record_name(1), "DBABC");
  EXPECT_STREQ(tdd_record_name(10002), "R_1ABC");
  EXPECT_STREQ(tdd_record_name(-1), "-1");
  EXPECT_STREQ(tdd_record_name(10009), "10009");
  EXPECT_STREQ(tdd_set_name(20000), "ORDQTY");
  EXPECT_STREQ(tdd_field_name(1), "F_2X");
  EXPECT_STREQ(tdd_field_name(2), "QTYORD");
  EXPECT_STREQ(tdd_field_name_by_number(3002), "QTYORD");  // record 3: fldrec 0
  EXPECT_STREQ(tdd_field_name_by_number(9001), "-1");
  // Names are cut at 41 characters.
  EXPECT_EQ(std::strlen(tdd_field_name(3)), 41u);
  EXPECT_STREQ(tdd_dba_text(tdd_encode_dba(2, 77)), "[2:77]");
  EXPECT_STREQ(tdd_macro_name(2, 0), "OPEN");
  EXPECT_STREQ(tdd_macro_name(2, 1), "Open");
  EXPECT_STREQ(tdd_macro_label(2), "Open");
}

TEST_F(Dictionary, SeventhNameOverwritesTheFirst) {
  const char* first = tdd_record_name(10001);
  for (int i = 0; i < 5; ++i) tdd_set_name(20000);
  EXPECT_STREQ(first, "DBABC");
  tdd_set_name(20000);
  EXPECT_STREQ(first, "ORDQTY");
}

TEST_F(Dictionary, NamedValues) {
  int32_t v = 2;  // first named "---", then "open"
  char* t = tdd_cnv_enum(&v, nullptr, 16, 0, 1);
  EXPECT_STREQ(t, "Open");
  KvFree(t);
  d.macros[2].nomval = 7;  // only "---": the number
  t = tdd_cnv_enum(&v, nullptr, 16, 0, 1);
  EXPECT_STREQ(t, "2");
  KvFree(t);
  v = 5;
  EXPECT_EQ(tdd_cnv_enum(&v, nullptr, 16, 0, 1), nullptr);
  char text[4] = {'a', 0x01, 'B', 0};
  EXPECT_STREQ(tdd_capitalise(text), "A b");
}

TEST_F(Dictionary, FilterPrograms) {
  unsigned char data[16] = {};
  const int16_t g5 = 9;
  std::memcpy(data + 4, &g5, 2);  // f = 0, g = 9
  // AND(EQ(f, 1), GT(g, 5)): false, and the position ends after the program.
  const int32_t and_program[] = {1, 3, 1, 1, 5, 2, 5};
  int32_t pos = 0;
  EXPECT_FALSE(tdd_lcltst(and_program, 7, data, &pos, false));
  EXPECT_EQ(pos, 7);
  // OR(EQ(f, 0), LT(g, 3)): true without reading g.
  const int32_t or_program[] = {2, 3, 1, 0, 7, 2, 3};
  pos = 0;
  EXPECT_TRUE(tdd_lcltst(or_program, 7, data, &pos, false));
  EXPECT_EQ(pos, 7);
  struct Case {
    int32_t code, constant;
    bool result;
  } cases[] = {{3, 9, true}, {4, 9, false}, {5, 8, true}, {6, 9, true}, {7, 9, false}, {8, 9, true}, {9, 0, true}};
  for (const Case& c : cases) {
    const int32_t p[] = {c.code, 2, c.constant};
    EXPECT_EQ(tdd_lcltst_from_start(p, 3, data), c.result) << c.code;
  }
  // Signed values of their size.
  const int16_t minus = -3;
  std::memcpy(data + 4, &minus, 2);
  const int32_t lt[] = {7, 2, 0};
  EXPECT_TRUE(tdd_lcltst_from_start(lt, 3, data));
}

TEST_F(Dictionary, ComparisonOnAnEightByteFieldIsFatal) {
  unsigned char data[16] = {};
  const int32_t p[] = {3, 3, 0};
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_lcltst_from_start(p, 3, data);
      },
      testing::ExitedWithCode(1), "SYS ERR : LCLTST SIZFLD 8");
}

}  // namespace
