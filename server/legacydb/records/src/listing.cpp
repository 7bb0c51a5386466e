// Dictionary listing: a readable copy of every table of a loaded dictionary,
// written only when TDDSC names a file ("w" for the first listing of a run,
// then "a").
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KVCOREUtil.h"
#include "report.h"
#include "tdd_records.h"

namespace {

// Opened by tdd_dump_dictionary for the length of one listing. While it is null tdd_log drops its
// output, so the column helpers need no test of their own.
std::FILE* g_out = nullptr;
bool g_listed = false;

// Lets name_col spot names that are nothing but digits. An empty text and a lone minus sign do not
// count as numbers.
bool is_number(const char* s) {
  if (*s == '-') ++s;
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

void index_col(size_t i, int width = 3) { tdd_log("#%*d ", width, int(i)); }
// The width is a minimum: a longer number is printed whole and pushes the rest of the row to the
// right.
void num(long v, int width) { tdd_log("%*ld ", width, v); }

// A name column: the name cut to the width, its raw number in parentheses
// when there is room, blanks to width + 1. Raw numbers below `lowest` are
// shown as the number itself.
void name_col(const char* name, long raw, int width, long lowest) {
  std::string s;
  if (raw < lowest) {
    s = std::to_string(raw);
  } else {
    s.assign(name, strnlen(name, size_t(width)));
    // Room means three free places, enough for parentheses and one digit: an 8-letter name with
    // raw number 7 in width 12 gets "(7)" and two blanks. A name that is itself a number gets no
    // second copy.
    if (!is_number(name) && width - int(s.size()) >= 3) s += "(" + std::to_string(raw) + ")";
  }
  if (int(s.size()) < width + 1) s.resize(size_t(width) + 1, ' ');
  tdd_log("%s", s.c_str());
}

// A name cut to `width` and padded to width + 1.
void short_name(const char* name, int width) { tdd_log("%-*.*s ", width, width, name); }

// columns and dashes go together; null columns print the title alone, as load_programs does.
void section(const char* title, const char* columns, const char* dashes) {
  tdd_log("%s", title);
  if (columns) tdd_log("%s%s", columns, dashes);
}

// The typval of a macro and the typtyp of a type arrive here without a range check by the loader,
// so the index is tested first. A number outside the table is shown as digits.
const char* type_name(const tdd_dictionary& d, int32_t t) {
  if (t < 0 || size_t(t) >= d.types.size()) return tdd_name_printf("%d", t);
  return d.text(d.types[size_t(t)].nomtyp);
}

void record_col(int32_t r, int width) { name_col(tdd_record_name(r), r, width, 1); }
void field_col(int32_t f, int width) { name_col(tdd_field_name(f), f, width, 1); }
// Set 0 is a real entry, so only negative numbers are shown bare; for records, fields and types 0
// already is.
void set_col(int32_t s, int width) { name_col(tdd_set_name(s), s, width, 0); }
void type_col(const tdd_dictionary& d, int32_t t, int width) { name_col(type_name(d, t), t, width, 1); }

void macros(const tdd_dictionary& d) {
  section("\n---------------- MACROS ----------------\n", " Ind    nomval    val  typval \n",
          " --- ------------ --- --------\n");
  for (size_t i = 0; i < d.macros.size(); ++i) {
    const tdd_macro& m = d.macros[i];
    index_col(i);
    // The name is looked up by the macro's index, while the number in parentheses is nomval as
    // stored.
    name_col(tdd_macro_name(int32_t(i), 0), m.nomval, 12, 1);
    num(m.val, 3);
    type_col(d, m.typval, 8);
    tdd_log("\n");
  }
}

void types(const tdd_dictionary& d) {
  section("\n---------------- TYPES ----------------\n", " Ind nomtyp      fsttyp      nbv  typtyp  siz dim\n",
          " --- ------ ---------------- --- -------- --- ---\n");
  for (size_t i = 0; i < d.types.size(); ++i) {
    const tdd_type& t = d.types[i];
    index_col(i);
    tdd_log("%-*s ", 6, d.text(t.nomtyp));
    // fsttyp is the index of the type's first macro and nbv the length of the run; an fsttyp of 0
    // shows as a bare number.
    name_col(tdd_macro_name(t.fsttyp, 0), t.fsttyp, 16, 1);
    num(t.nbv, 3);
    type_col(d, t.typtyp, 8);
    num(t.siz, 3);
    num(t.dim, 3);
    tdd_log("\n");
  }
}

void fields(const tdd_dictionary& d) {
  section("\n---------------- FIELDS ----------------\n", " Ind nomfld numfld key  typfld     recfld    ofs siz\n",
          " --- ------ ------ --- -------- ------------ --- ---\n");
  // Starts at 1 because entry 0 stands for no field, which is also how field_col treats a 0.
  for (size_t i = 1; i < d.fields.size(); ++i) {
    const tdd_field& f = d.fields[i];
    index_col(i);
    short_name(tdd_field_name(int32_t(i)), 6);
    num(f.numfld, 6);
    num(f.key, 3);
    type_col(d, f.typfld, 8);
    record_col(f.recfld, 12);
    num(f.ofs, 3);
    num(f.siz, 3);
    tdd_log("\n");
  }
}

void compound_keys(const tdd_dictionary& d) {
  section("\n---------------- COMPOUND KEYS ----------------\n", " Ind    cmpcmp       fldcmp    ofs srt\n",
          " --- ------------ ------------ --- ---\n");
  for (size_t i = 0; i < d.compound_keys.size(); ++i) {
    const tdd_compound_key& k = d.compound_keys[i];
    index_col(i);
    field_col(k.cmpcmp, 12);
    field_col(k.fldcmp, 12);
    num(k.ofs, 3);
    num(k.srt, 3);
    tdd_log("\n");
  }
}

void records(const tdd_dictionary& d) {
  section("\n---------------- RECORDS ----------------\n",
          " Ind nomrec numrec    fldrec    nbf siz    ajtrec       mdfrec       cntrec       recrec    log vid gen\n",
          " --- ------ ------ ------------ --- --- ------------ ------------ ------------ ------------ --- --- ---\n");
  for (size_t i = 1; i < d.records.size(); ++i) {
    const tdd_record& r = d.records[i];
    index_col(i);
    short_name(tdd_record_name(int32_t(i)), 6);
    num(r.numrec, 6);
    field_col(r.fldrec, 12);
    num(r.nbf, 3);
    num(r.siz, 3);
    field_col(r.ajtrec, 12);
    field_col(r.mdfrec, 12);
    field_col(r.cntrec, 12);
    record_col(r.recrec, 12);
    num(r.log, 3);
    num(r.vid, 3);
    num(r.gen, 3);
    tdd_log("\n");
  }
}

// Each list is described by a member pointer and a printer for its elements, so one loop serves
// them all. ctrrec has to stay first, because the loop tells it by k == 0. The dictionary is not
// const because tdd_dump_filter takes it that way.
void record_lists(tdd_dictionary& d) {
  struct List {
    const char* name;
    tdd_list tdd_record::*member;
    void (*show)(int32_t, int);
  } lists[6] = {{"ctrrec", &tdd_record::ctrrec, record_col}, {"keyrec", &tdd_record::keyrec, field_col},
                {"txtrec", &tdd_record::txtrec, field_col},  {"ordrec", &tdd_record::ordrec, set_col},
                {"ownrec", &tdd_record::ownrec, set_col},    {"memrec", &tdd_record::memrec, set_col}};
  for (int k = 0; k < 6; ++k) {
    tdd_log("\n------------- RECORD (%s) -------------\n", lists[k].name);
    for (size_t i = 1; i < d.records.size(); ++i) {
      const tdd_record& r = d.records[i];
      const tdd_list& l = r.*lists[k].member;
      if (l.count == 0 || (k > 0 && r.recrec != 0)) continue;
      tdd_log("%-5s : ", tdd_record_name(int32_t(i)));
      // ctrrec has two meanings: a filter program in a virtual record, a list of record indexes in
      // the others. Virtual records appear in this first pass alone.
      if (k == 0 && r.recrec != 0) {
        int32_t position = 0;
        tdd_dump_filter(&d, d.list(l), l.count, &position);
      } else {
        for (int32_t e = 0; e < l.count; ++e) lists[k].show(d.list(l)[e], 9);
      }
      tdd_log("\n");
    }
  }
}

void sets(const tdd_dictionary& d) {
  section("\n---------------- SETS ----------------\n",
          " Ind nomset numset typ    ownset       cleset    fel nel prt gen memset ... triset\n",
          " --- ------ ------ --- ------------ ------------ --- --- --- --- -----------------\n");
  for (size_t i = 0; i < d.sets.size(); ++i) {
    const tdd_set& s = d.sets[i];
    index_col(i);
    short_name(tdd_set_name(int32_t(i)), 6);
    num(s.numset, 6);
    num(s.typ, 3);
    record_col(s.ownset, 12);
    field_col(s.cleset, 12);
    num(s.fel, 3);
    num(s.nel, 3);
    num(s.prt, 3);
    num(s.gen, 3);
    // Members of a set are neighbours in set_members: fel 4 with nel 2 means entries 4 and 5.
    // check() in the loader has bounded the run, so no test is made here.
    for (int32_t m = s.fel; m < s.fel + s.nel; ++m) {
      const tdd_set_member& e = d.set_members[size_t(m)];
      record_col(e.memset, 9);
      if (e.triset.count > 0) {
        tdd_log(": ");
        for (int32_t k = 0; k < e.triset.count; ++k) field_col(d.list(e.triset)[k], 11);
      }
    }
    tdd_log("\n");
  }
}

void texts_and_locks(const tdd_dictionary& d) {
  section("\n---------------- TEXTS ----------------\n", " Ind    rectln    len\n", " --- ------------ ---\n");
  for (size_t i = 0; i < d.texts.size(); ++i) {
    index_col(i);
    record_col(d.texts[i].rectln, 12);
    num(d.texts[i].len, 3);
    tdd_log("\n");
  }
  const char* titles[2] = {"\n---------------- READ LOCKS ----------------\n",
                           "\n---------------- WRITE LOCKS ----------------\n"};
  // Pointers to both lock tables let one loop print them; titles and tables must keep the same
  // order.
  const std::vector<tdd_lock>* tables[2] = {&d.read_locks, &d.write_locks};
  for (int k = 0; k < 2; ++k) {
    section(titles[k], " Ind    itmlck    typ\n", " --- ------------ ---\n");
    for (size_t i = 0; i < tables[k]->size(); ++i) {
      index_col(i);
      record_col((*tables[k])[i].itmlck, 12);
      // A zero byte is replaced by a blank, as %c would write it into the text file.
      tdd_log("%*c ", 3, (*tables[k])[i].typ ? (*tables[k])[i].typ : ' ');
      tdd_log("\n");
    }
  }
}

void objects(const tdd_dictionary& d, bool second) {
  const std::vector<tdd_object>& table = second ? d.objects2 : d.objects;
  section(second ? "\n---------------- OBJECTS 2 ----------------\n" : "\n---------------- OBJECTS ----------------\n",
          second ? " Ind nomob2 num siz        fl2ob2       nbf mxp    recob2   \n"
                 : " Ind nomobj num siz        floobj       nbf mxp    recobj   \n",
          " --- ------ --- ---- ------------------ --- --- ------------\n");
  for (size_t i = 0; i < table.size(); ++i) {
    const tdd_object& o = table[i];
    index_col(i);
    short_name(second ? tdd_object2_name(int32_t(i)) : tdd_object_name(int32_t(i)), 6);
    num(o.num, 3);
    num(o.siz, 4);
    name_col(second ? tdd_object2_field_name(o.first) : tdd_object_field_name(o.first), o.first, 18, 0);
    num(o.nbf, 3);
    num(o.mxp, 3);
    record_col(o.record, 12);
    tdd_log("\n");
  }
}

// Prints either field table. The second one has the extra rel column, so its headings, row layout
// and name helpers differ.
void object_fields(const tdd_dictionary& d, bool second) {
  const std::vector<tdd_object_field>& table = second ? d.object2_fields : d.object_fields;
  if (second)
    section("\n---------------- OBJECTS 2 FIELDS ----------------\n",
            " Ind     nomfl2       fldfl2     typfl2     objfl2       relfl2    ofs  siz ptn\n",
            " ---- ------------ ------------ -------- ------------ ------------ ---- --- ---\n");
  else
    section("\n---------------- OBJECTS FIELDS ----------------\n",
            " Ind     nomflo       fldflo     typflo     objflo    ofs  siz ptn\n",
            " ---- ------------ ------------ -------- ------------ ---- --- ---\n");
  const int last_kind = second ? 5 : 4;
  for (size_t i = 0; i < table.size(); ++i) {
    const tdd_object_field& f = table[i];
    index_col(i, 4);
    short_name(second ? tdd_object2_field_name(int32_t(i)) : tdd_object_field_name(int32_t(i)), 12);
    // kind says which table source points into: a field for 0 and 1, a set for 2, a record for 3,
    // a virtual field for 4.
    switch (f.kind) {
      case 0:
      case 1:
        field_col(f.source, 12);
        break;
      case 2:
        set_col(f.source, 12);
        break;
      case 3:
        record_col(f.source, 12);
        break;
      case 4:
        name_col(second ? tdd_virtual_field2_name(f.source) : tdd_virtual_field_name(f.source), f.source, 12, 0);
        break;
      case 5:
        // Kind 5 is known only in the second table, where the reference is in rel; in the first it
        // falls through to the warning.
        if (second) {
          set_col(f.rel, 12);
          break;
        }
        [[fallthrough]];
      default:
        TDD_WARNING("OBJECTS FIELDS TYPE %d", int(f.kind));
        break;
    }
    (void)last_kind;
    type_col(d, f.type, 8);
    name_col(second ? tdd_object2_name(f.object) : tdd_object_name(f.object), f.object, 12, 0);
    if (second) set_col(f.rel, 12);
    num(f.ofs, 4);
    num(f.siz, 3);
    num(f.ptn, 3);
    tdd_log("\n");
  }
}

void virtual_fields(const tdd_dictionary& d, bool second) {
  const std::vector<tdd_virtual_field_entry>& table = second ? d.virtual_fields2 : d.virtual_fields;
  section(second ? "\n---------------- VIRTUAL FIELDS 2 ----------------\n"
                 : "\n---------------- VIRTUAL FIELDS ----------------\n",
          second ? " Ind     nomvf2       typvf2       ob2vf2    siz\n"
                 : " Ind     nomvfl       typvfl       objvfl    siz\n",
          " ---- ------------ ------------ ------------ ---\n");
  for (size_t i = 0; i < table.size(); ++i) {
    const tdd_virtual_field_entry& v = table[i];
    index_col(i, 4);
    short_name(second ? tdd_virtual_field2_name(int32_t(i)) : tdd_virtual_field_name(int32_t(i)), 12);
    type_col(d, v.typvfl, 12);
    name_col(second ? tdd_object2_name(v.objvfl) : tdd_object_name(v.objvfl), v.objvfl, 12, 0);
    num(v.siz, 3);
    tdd_log("\n");
  }
}

void load_programs(const tdd_dictionary& d, bool second) {
  // The position in the array is the operation code. The last one, code 7, is accepted for the
  // second object table only, hence the bound of 8 or 7 below.
  static const char* const kOps[8] = {"GETADR", "GETREC", "TXTBAO", "CNTMEM", "MOV_CO", "MOVMEM", "VIRFLD", "GETADO"};
  section(second ? "\n---------------- OBJECT 2 LOAD ----------------\n"
                 : "\n---------------- OBJECT LOAD ----------------\n",
          nullptr, nullptr);
  const std::vector<tdd_object>& table = second ? d.objects2 : d.objects;
  for (size_t i = 0; i < table.size(); ++i) {
    const tdd_object& o = table[i];
    if (o.program.empty()) continue;
    tdd_log("%-5s : ", second ? tdd_object2_name(int32_t(i)) : tdd_object_name(int32_t(i)));
    for (size_t p = 0; p < o.program.size(); ++p) {
      const tdd_load_op& op = o.program[p];
      // Three operations go on a line: those at 3, 6 and so on begin a new line with a tab, the
      // others follow a bar.
      if (p > 0) tdd_log("%s", p % 3 == 0 ? "\n\t" : " |");
      // An unknown code must not index kOps; the step number and third word are still printed,
      // with name and operand left blank.
      const bool known = op.code >= 0 && op.code < (second ? 8 : 7);
      const char* operand = "";
      if (known) {
        // The code decides what operand means: a plain number for 0, a record for 1, an object
        // field for 2 and 6, and a set for the rest.
        switch (op.code) {
          case 0:
            operand = tdd_name_printf("%d", op.operand);
            break;
          case 1:
            operand = tdd_record_name(op.operand);
            break;
          case 2:
          case 6:
            operand = second ? tdd_object2_field_name(op.operand) : tdd_object_field_name(op.operand);
            break;
          default:
            operand = tdd_set_name(op.operand);
            break;
        }
      }
      tdd_log("%3d %s %-6s %4d", int(p), known ? kOps[op.code] : "", operand, int(op.third));
    }
    tdd_log("\n");
  }
}

}  // namespace

void tdd_log(const char* format, ...) {
  if (!g_out) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(g_out, format, args);
  va_end(args);
}

// Prints the prefix program as infix text by the same recursion as tdd_lcltst, moving position
// along. {1, 3, 5, 10, 2, 3, 6, 1, 3, 6, 2} reads as field 5 EQ 10 AND (field 6 EQ 1 OR field 6 EQ
// 2).
void tdd_dump_filter(tdd_dictionary* dictionary, const int32_t* filter, int32_t count, int32_t* position) {
  const tdd_dictionary& d = *dictionary;
  if (*position >= count) return;
  // Only the outermost expression starts at word 0, and it goes without parentheses. The test has
  // to precede the increment below.
  const bool root = *position == 0;
  const int32_t code = filter[(*position)++];
  if (code <= 2) {
    if (!root) tdd_log("(");
    tdd_dump_filter(dictionary, filter, count, position);
    tdd_log("%s", code == 1 ? " AND " : " OR ");
    tdd_dump_filter(dictionary, filter, count, position);
    if (!root) tdd_log(")");
    return;
  }
  if (count - *position < 2) {
    *position = count;
    return;
  }
  static const char* const kOps[6] = {" EQ ", " NE ", " GT ", " GE ", " LT ", " LE "};
  const int32_t field = filter[*position], constant = filter[*position + 1];
  *position += 2;
  tdd_log("%-6s", tdd_field_name(field));
  // Code 3 is the first comparison and 8 the last; codes up to 2 have returned above, so code - 3
  // stays within 0 to 5.
  tdd_log("%s", code <= 8 ? kOps[code - 3] : "");
  if (field < 0 || size_t(field) >= d.fields.size()) return;
  const int32_t type = d.fields[size_t(field)].typfld;
  const tdd_type& t = d.types[size_t(type)];
  // With fsttyp 0 the type has no macros to name its values, so the constant is printed as a
  // number.
  if (t.fsttyp == 0) {
    tdd_log("%10d", int(constant));
    return;
  }
  // Looks for the macro whose value is the constant and prints its name in place of the number. A
  // macro of another type inside the run is marked and the search goes on.
  for (int32_t m = t.fsttyp; m < t.fsttyp + t.nbv && size_t(m) < d.macros.size(); ++m) {
    if (d.macros[size_t(m)].typval != type) {
      tdd_log("%-10s", "--ERROR--");
    } else if (d.macros[size_t(m)].val == constant) {
      tdd_log("%-10s", tdd_macro_name(m, 0));
      return;
    }
  }
}

void tdd_dump_dictionary(tdd_dictionary* dictionary) {
  const char* path = std::getenv("TDDSC");
  if (!path || !*path) return;
  // A failed open leaves g_listed alone, so the next dictionary still starts the file afresh.
  if (!KvFileOpen(path, g_listed ? "a" : "w", false, &g_out) || !g_out) return;
  g_listed = true;
  tdd_dictionary* saved = tdd_current_dictionary();
  // The name helpers take just a number and no dictionary, so the one being listed is made current
  // and the former one put back at the end.
  tdd_set_current_dictionary(dictionary);
  const tdd_dictionary& d = *dictionary;
  tdd_log("\n******************** %s ********************\n", d.name.c_str());
  macros(d);
  types(d);
  fields(d);
  compound_keys(d);
  records(d);
  record_lists(*dictionary);
  sets(d);
  texts_and_locks(d);
  objects(d, false);
  object_fields(d, false);
  virtual_fields(d, false);
  load_programs(d, false);
  objects(d, true);
  object_fields(d, true);
  virtual_fields(d, true);
  load_programs(d, true);
  KvFileClose(&g_out);
  tdd_set_current_dictionary(saved);
}

// Makes the next listing open its file with "w" again.
void tdd_listing_reset_for_tests() { g_listed = false; }
