// Loading ".inf" dictionaries: good files, the abbreviation table, and damaged
// files that must end with a fatal report instead of reading out of bounds.
#include <regex>

#include "generated.h"

namespace {

using Bytes = std::vector<unsigned char>;

int32_t get32(const Bytes& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}
void put32(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// Where each part of a ".inf" begins (parts 1-15 tables, 16 abbreviations,
// 17 string pool, 18 int pool, 19 trailer), read from the counts.
std::vector<size_t> parts(const Bytes& b) {
  static const size_t kSizes[15] = {12, 20, 24, 8, 92, 12, 36, 8, 8, 8, 28, 24, 28, 32, 28};
  std::vector<size_t> at(20, 0);
  size_t p = 0;
  for (int i = 0; i < 15; ++i) {
    at[size_t(i) + 1] = p;
    p += 4 + size_t(get32(b, p)) * kSizes[i];
  }
  at[16] = p;
  const int32_t k = get32(b, p);
  p += 4;
  if (k) p += 4 + 4 * size_t(get32(b, p));
  at[17] = p;
  p += 4 + size_t(get32(b, p));
  at[18] = p;
  p += 4 + 4 * size_t(get32(b, p));
  at[19] = p;
  return at;
}

TEST_F(Generated, LoadsOnceAndResolvesAbbreviations) {
  const std::string db = generate("extras");
  const int first = tdd_load_inf(db.c_str());
  ASSERT_EQ(first, 0);
  // A second load finds the dictionary by name without reading the file.
  std::filesystem::rename(db + ".inf", db + ".gone");
  EXPECT_EQ(tdd_load_inf(db.c_str()), first);
  tdd_dictionary* d = tdd_loaded_dictionary(first);
  tdd_set_current_dictionary(d);
  EXPECT_EQ(d->abbrev_columns, 3);
  EXPECT_STREQ(tdd_abbrev(0, 0), "---");
  EXPECT_STREQ(tdd_abbrev(-7, 0), "007");
  EXPECT_STREQ(tdd_abbrev(d->abbrev_count + 1, 0), "---");
  const int32_t rec = d->records[1].nomrec;
  EXPECT_STREQ(tdd_abbrev(rec, 0), "1ST");
  EXPECT_STREQ(tdd_abbrev(rec, -1), "First");  // default column 1
  EXPECT_STREQ(tdd_abbrev(rec, 2), "f");
  EXPECT_STREQ(tdd_abbrev(rec, 3), "---");
  // Base types carry their converters, named types the named-value one.
  EXPECT_EQ(d->types[14].converter, tdd_cnv_date);
  EXPECT_EQ(d->types[16].converter, tdd_cnv_enum);
  // Lists with a count of 0 keep no reference.
  EXPECT_EQ(d->records[1].txtrec.count, 0);
  EXPECT_EQ(d->records[1].txtrec.index, 0);
  EXPECT_EQ(d->record_buffer.size(), size_t(d->records[1].siz));
}

TEST_F(Generated, OneColumnTableGivesColumnZeroByDefault) {
  const std::string db = generate("small");
  tdd_set_current_dictionary(tdd_loaded_dictionary(tdd_load_inf(db.c_str())));
  tdd_dictionary* d = tdd_current_dictionary();
  const int32_t rec = d->records[1].nomrec;
  EXPECT_STREQ(tdd_abbrev(rec, -1), "Article");
  d->abbrev_columns = 1;  // the same rows read as one column
  d->abbrev_count *= 2;
  EXPECT_STREQ(tdd_abbrev(1, -1), tdd_abbrev(1, 0));
}

TEST_F(Generated, WithoutAbbreviationsEveryNameIsDashes) {
  const std::string db = generate("noabbrev");
  tdd_set_current_dictionary(tdd_loaded_dictionary(tdd_load_inf(db.c_str())));
  EXPECT_STREQ(tdd_record_name(10001), "DB---");
  EXPECT_STREQ(tdd_abbrev(1, 0), "---");
  EXPECT_STREQ(tdd_abbrev(-12, 0), "012");
}

// Damaged dictionaries: each a patch of the good "small" case and the fatal
// text it must end with.
struct Damage {
  const char* name;
  void (*patch)(Bytes&);
  const char* fatal;  // a regular expression
};

const Damage kDamages[] = {
    {"field count past the end", [](Bytes& b) { put32(b, parts(b)[3], 100000); }, "FREAD TAB <3>"},
    {"negative record count", [](Bytes& b) { put32(b, parts(b)[5], -1); }, "FREAD TAB <5>"},
    {"file cut inside a table", [](Bytes& b) { b.resize(parts(b)[5] + 50); }, "FREAD TAB <5>"},
    {"file cut before the abbreviations", [](Bytes& b) { b.resize(parts(b)[16]); }, "FREAD ABR <0>"},
    {"abbreviation offsets past the end", [](Bytes& b) { put32(b, parts(b)[16] + 4, 1 << 28); },
     "FREAD ABR <268435456>"},
    {"int pool cut", [](Bytes& b) { b.resize(parts(b)[18] + 6); }, "FREAD INT <[0-9]+>"},
    {"string pool larger than the file", [](Bytes& b) { put32(b, parts(b)[17], 1 << 30); }, "FREAD STR <1073741824>"},
    {"abbreviation outside the string pool", [](Bytes& b) { put32(b, parts(b)[16] + 8, 99999); }, "INF INV <ABR> <0>"},
    {"key list outside the int pool", [](Bytes& b) { put32(b, parts(b)[5] + 4 + 92 + 44, 1 << 20); },
     "INF INV <RECORDS> <1>"},
    {"fields past the table", [](Bytes& b) { put32(b, parts(b)[5] + 4 + 92 + 8, 50); }, "INF INV <RECORDS> <1>"},
    {"field type outside TYPES", [](Bytes& b) { put32(b, parts(b)[3] + 4 + 24 + 12, 77); }, "INF INV <FIELDS> <1>"},
    {"field past its record's data",
     [](Bytes& b) {
       const size_t at = parts(b)[3] + 4 + 24 * 2 + 20;  // FIELDS[2].ofs
       b[at] = 200;
     },
     "INF INV <FIELDS> <2>"},
    {"type name outside the string pool", [](Bytes& b) { put32(b, parts(b)[2] + 4 + 20 * 3, -5); },
     "INF INV <TYPES> <3>"},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedInf : public Generated, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedInf, EndsWithItsFatalReport) {
  const std::string db = generate("small");
  Bytes b = read(db + ".inf");
  GetParam().patch(b);
  write(db + ".inf", b);
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_init();
        tdd_open(db.c_str(), 0);
      },
      testing::ExitedWithCode(1), std::string("SYS ERR : ") + GetParam().fatal);
}

INSTANTIATE_TEST_SUITE_P(Inf, DamagedInf, testing::ValuesIn(kDamages), [](const testing::TestParamInfo<Damage>& i) {
  std::string n = i.param.name;
  for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

TEST_F(Generated, MissingFileEndsWithTheOpenReport) {
  const std::string db = root_ + "/none";
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        tdd_load_inf(db.c_str());
      },
      testing::ExitedWithCode(1), "SYS ERR : OPEN : " + db + ".inf rb");
}

// The generator's corrupting cases, opened the way the conversion opens.
TEST_F(Generated, CorruptDictionaryCasesEndFatally) {
  struct Case {
    const char* name;
    const char* fatal;
  } cases[] = {{"short-strpool", "SYS ERR : FREAD STR <107>"},
               {"size-mismatch", "SYS ERR : SIZ <DBART> 11 != 12"},
               {"few-types", "SYS ERR : INF INV <TYPES> <10>"}};
  for (const Case& c : cases) {
    const std::string db = generate(c.name);
    EXPECT_EXIT(
        {
          std::freopen("/dev/null", "r", stdin);
          tdd_init();
          tdd_open(db.c_str(), 0);
          std::fprintf(stderr, "opened\n");
        },
        testing::ExitedWithCode(1), c.fatal)
        << c.name;
    fresh();
  }
}

}  // namespace
