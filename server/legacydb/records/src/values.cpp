// Typed field values: the old code page, trimmed copies, the per-type
// converters and duration units.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KVCOREAlloc.h"
#include "KVCOREBaseTime.h"
#include "KVCOREUtil.h"
#include "report.h"
#include "tdd_records.h"

namespace {

// Code page 437 bytes 128..255 as code page 1252.
const unsigned char kHigh[128] = {
    199, 252, 233, 226, 228, 224, 229, 231, 234, 235, 232, 239, 238, 236, 196, 197, 201, 230, 198, 244, 246, 242,
    251, 249, 255, 214, 220, 162, 163, 165, 80,  131, 225, 237, 243, 250, 241, 209, 170, 186, 191, 172, 172, 189,
    188, 161, 171, 187, 166, 166, 166, 166, 166, 166, 166, 43,  43,  166, 166, 43,  43,  43,  43,  43,  43,  45,
    45,  43,  45,  43,  166, 166, 43,  43,  45,  45,  166, 45,  43,  45,  45,  45,  45,  43,  43,  43,  43,  43,
    43,  43,  43,  166, 95,  166, 166, 175, 97,  223, 71,  112, 83,  115, 181, 116, 70,  84,  79,  100, 56,  102,
    101, 110, 61,  177, 61,  61,  40,  41,  247, 152, 176, 183, 183, 118, 110, 178, 166, 160,
};

// A row's position is its unit code, 0 to 4.
struct Unit {
  int32_t seconds;
  const char* short_name;
  const char* name;
};
// Keep the rows in ascending size: tdd_auto_unit steps down the codes to reach smaller units.
const Unit kUnits[5] = {{1, "Sec.", "Second(s)"},
                        {60, "Min.", "Minute(s)"},
                        {3600, "Hour", "Hour(s)"},
                        {86400, "Day", "Day(s)"},
                        {604800, "Week", "Week(s)"}};

// Direction 1 with no text: a new heap text of `size` bytes.
char* out_text(char* text, size_t size) { return text ? text : static_cast<char*>(KvAlloc(size)); }

// Clamped decimal reading: 32-bit values whatever the width of long.
int32_t read_int(const char* text) {
  // Null text reads as 0, and "12ab" as 12. "99999999999" is clamped to 2147483647.
  const long long v = std::strtoll(text ? text : "", nullptr, 10);
  return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// The shared integer routine of types 4, 6 and 7.
char* integer(int type, void* value, char* text, int32_t format, int32_t direction) {
  if (format < 0 || format > 1) {
    // The error handler can be replaced by one that returns, so each report is followed by an
    // explicit way out.
    TDD_FATAL("FMT %d > %d", int(format), 2);
    return text;
  }
  // Direction 0 reads the text into the value; any other direction writes the value as text.
  if (direction == 0) {
    const int32_t v = read_int(text);
    if (type == 4) {
      const int16_t s = int16_t(v);
      std::memcpy(value, &s, 2);
    } else if (type == 6 || type == 7) {
      // The value is moved with memcpy here and in the other converters, so it needs no particular
      // alignment.
      std::memcpy(value, &v, 4);
    } else {
      TDD_FATAL("TYP INV %d", type);
    }
    return text;
  }
  int32_t v = 0;
  if (type == 4) {
    int16_t s;
    std::memcpy(&s, value, 2);
    // The short is widened with its sign, so -1 in format 1 prints as "ffffffff".
    v = s;
  } else if (type == 6 || type == 7) {
    std::memcpy(&v, value, 4);
  } else {
    TDD_FATAL("TYP INV %d", type);
    return text;
  }
  // The longest result, "-2147483648", needs 12 bytes with its terminator; a caller's own text
  // must have that room.
  char* t = out_text(text, 20);
  std::snprintf(t, 20, format == 0 ? "%d" : "%x", v);
  return t;
}

template <class F>
char* floating(void* value, char* text, int32_t format, int32_t direction) {
  if (direction == 0) {
    const F v = F(std::atof(text ? text : ""));
    std::memcpy(value, &v, sizeof v);
    return text;
  }
  F v;
  std::memcpy(&v, value, sizeof v);
  // The largest double has 309 digits before the point. With a sign, the point, 60 decimals and
  // the terminator that makes 372 bytes, which is why the precision is held to 60.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", int(format < 0 ? 0 : format > 60 ? 60 : format), double(v));
  // Without a caller's text the result is a new copy for the caller to release. With one, the
  // caller must have made it large enough, as no size is passed.
  if (!text) return KvStrDup(buf);
  std::strcpy(text, buf);
  return text;
}

// Set, record and field numbers: the number or the symbolic name.
char* number_name(const char* (*name)(int32_t), void* value, char* text, int32_t format, int32_t direction) {
  if (format < 0 || format > 1) {
    TDD_FATAL("FMT %d > %d", int(format), 1);
    return text;
  }
  if (direction == 0) {
    // Names are for output only; a number can be read back in format 0.
    if (format == 1) {
      TDD_FATAL("CAN'T IMPORT INFORMATION IN STRING FORMAT!");
      return text;
    }
    const int32_t v = read_int(text);
    std::memcpy(value, &v, 4);
    return text;
  }
  int32_t v;
  std::memcpy(&v, value, 4);
  // Holds a full name of 41 characters, and takes it out of the rotating buffers before it is
  // returned.
  char buf[48];
  if (format == 0)
    std::snprintf(buf, sizeof buf, "%d", v);
  else
    std::snprintf(buf, sizeof buf, "%s", name(v));
  if (!text) return KvStrDup(buf);
  std::strcpy(text, buf);
  return text;
}

const char* field_by_number(int32_t field) { return tdd_field_name_by_number(field); }

}  // namespace

// Bytes are replaced one for one and no table entry is zero, so the length stays the same. Run it
// once per text: a second pass would translate the translated bytes again.
char* tdd_xlat_high(char* text) {
  if (!text) return text;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
    if (*p >= 128) *p = kHigh[*p - 128];
  return text;
}

// Removes trailing spaces but not tabs; a text of spaces alone becomes empty. The destination
// needs room for the trimmed text and its terminator.
void tdd_rtrim_copy(char* destination, const char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  // memmove allows the destination to be the text itself, which trims it in place.
  std::memmove(destination, text, n);
  destination[n] = '\0';
}

char* tdd_cnv_string(void* value, char* text, int32_t format, int32_t length, int32_t direction) {
  if (format != 0) {
    TDD_FATAL("FMT %d > %d", int(format), 0);
    return text;
  }
  char* v = static_cast<char*>(value);
  if (direction == 0) {
    // Without a length the size of the value is unknown: nothing is copied.
    if (length <= 0) {
      TDD_FATAL("FMT %d > %d", int(length), 0);
      return text;
    }
    // strncpy fills the rest of the field with zeros, so no old bytes stay behind. The last byte
    // is then forced to zero: a length of 5 keeps at most 4 characters.
    std::strncpy(v, text ? text : "", size_t(length));
    v[length - 1] = '\0';
    return text;
  }
  // The value may fill its field without a terminator.
  const size_t n = length > 0 ? strnlen(v, size_t(length)) : std::strlen(v);
  char* t = out_text(text, n + 1);
  std::memcpy(t, v, n);
  t[n] = '\0';
  return t;
}

// Format 0 is the character itself, 1 its signed decimal value and 2 its hexadecimal value: byte
// 200 prints as "-56" in format 1 and "c8" in format 2.
char* tdd_cnv_char(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  if (format < 0 || format > 2) {
    TDD_FATAL("FMT %d > %d", int(format), 2);
    return text;
  }
  char* v = static_cast<char*>(value);
  if (direction == 0) {
    if (format == 0)
      *v = text ? text[0] : '\0';
    else
      *v = char(std::strtol(text ? text : "", nullptr, format == 1 ? 10 : 16));
    return text;
  }
  char* t = out_text(text, 8);
  // "%d" of a signed character is at most "-128"; "%x" of it at most "ff".
  if (format == 0)
    std::snprintf(t, 8, "%c", *v);
  else if (format == 1)
    std::snprintf(t, 8, "%d", int(static_cast<signed char>(*v)));
  else
    std::snprintf(t, 8, "%x", unsigned(static_cast<unsigned char>(*v)));
  return t;
}

char* tdd_cnv_double(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  return floating<double>(value, text, format, direction);
}
char* tdd_cnv_float(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  return floating<float>(value, text, format, direction);
}
char* tdd_cnv_short(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  return integer(4, value, text, format, direction);
}
char* tdd_cnv_int(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  return integer(6, value, text, format, direction);
}
// Type 7 is stored in four bytes like type 6, whatever the width of the platform's long.
char* tdd_cnv_long(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  return integer(7, value, text, format, direction);
}

// A format of 0 or more picks that one line; a negative format joins them all with newlines. A
// null vector or a line number past the end gives an empty text.
char* tdd_cnv_lines(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  if (direction == 0) {
    TDD_FATAL("! IMPLEMENTED");
    return text;
  }
  const KVVEC* lines = static_cast<const KVVEC*>(value);
  auto line = [&](int32_t i) {
    const char* p;
    // The pointers are copied out of the vector's raw bytes; a null one counts as an empty line.
    std::memcpy(&p, lines->items + size_t(i) * sizeof p, sizeof p);
    return p ? p : "";
  };
  std::string all;
  const int32_t n = lines ? lines->length : 0;
  if (format >= 0) {
    if (format < n) all = line(format);
  } else {
    for (int32_t i = 0; i < n; ++i) all += (i ? "\n" : ""), all += line(i);
  }
  if (!text) return KvStrDup(all.c_str());
  std::strcpy(text, all.c_str());
  return text;
}

char* tdd_cnv_set_name(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  return number_name(tdd_set_name, value, text, format, direction);
}
char* tdd_cnv_record_name(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  return number_name(tdd_record_name, value, text, format, direction);
}
char* tdd_cnv_field_name(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  // The value is a field number such as 1001, not a position in the field table, so it goes
  // through the lookup by number.
  return number_name(field_by_number, value, text, format, direction);
}

namespace {

// A 4-byte seconds value: text to value (direction 0, `selector` must be 0 or
// 1), or value to the text `show` makes of it.
template <typename Show>
char* seconds_value(void* value, char* text, int32_t selector, int32_t direction, Show show) {
  if (direction == 0) {
    if (selector < 0 || selector > 1) {
      TDD_FATAL("FMT %d > %d", int(selector), 2);
      return text;
    }
    const int32_t v = read_int(text);
    std::memcpy(value, &v, 4);
    return text;
  }
  int32_t v;
  std::memcpy(&v, value, 4);
  // The result of `show` may be a static buffer, as for durations, so it is copied before anything
  // else can overwrite it.
  const char* s = show(v);
  if (!text) return KvStrDup(s);
  std::strcpy(text, s);
  return text;
}

}  // namespace

char* tdd_cnv_date(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  // Only the output is a date text; text coming in is read as a plain count of seconds.
  return seconds_value(value, text, format, direction, [](int32_t v) { return KvBaseSecondsText(v); });
}

char* tdd_cnv_duration(void* value, char* text, int32_t format, int32_t length, int32_t direction) {
  // Here the format is the display width, so the length argument serves as the selector checked on
  // input.
  return seconds_value(value, text, length, direction, [format](int32_t v) { return tdd_duration_text(v, format); });
}

// The format is the index of the enumerated type. A value it does not list gives null and leaves
// the caller's text alone; a listed value without a label gives its number.
char* tdd_cnv_enum(void* value, char* text, int32_t format, int32_t, int32_t direction) {
  if (direction == 0) {
    TDD_FATAL("! IMPLEMENTED");
    return text;
  }
  const tdd_dictionary* d = tdd_current_dictionary();
  if (!d || format < 0 || size_t(format) >= d->types.size()) return nullptr;
  const tdd_type& t = d->types[size_t(format)];
  int32_t v;
  std::memcpy(&v, value, 4);
  bool found = false;
  const char* name = nullptr;
  for (int32_t m = t.fsttyp; m < t.fsttyp + t.nbv && size_t(m) < d->macros.size(); ++m) {
    const tdd_macro& e = d->macros[size_t(m)];
    // Ends the search early, which relies on the type's entries being in ascending order of value.
    if (e.val > v) break;
    if (e.val != v) continue;
    found = true;
    const char* label = tdd_abbrev(e.nomval < 0 ? 0 : e.nomval, -1);
    // Several entries may share a value. The first with a real label wins: for value 2 among 1, 2
    // ("---"), 2 ("OPEN"), 5 the result is "Open".
    if (std::strcmp(label, "---") != 0) {
      name = label;
      break;
    }
  }
  if (!found) return nullptr;
  char buf[48];
  if (name) {
    std::snprintf(buf, sizeof buf, "%s", name);
    tdd_capitalise(buf);
  } else {
    std::snprintf(buf, sizeof buf, "%d", v);
  }
  if (!text) return KvStrDup(buf);
  std::strcpy(text, buf);
  return text;
}

int32_t tdd_unit_seconds(int32_t code) {
  // Code -1 counts as seconds, just like code 0.
  if (code == -1) return 1;
  if (code < 0 || code > 4) {
    TDD_FATAL("UNT %d", int(code));
    return 0;
  }
  return kUnits[code].seconds;
}

const char* tdd_unit_name(int32_t code) {
  if (code == -1) code = 0;
  if (code < 0 || code > 4) {
    TDD_FATAL("UNT %d", int(code));
    return "";
  }
  return kUnits[code].name;
}

double tdd_value_in_unit(int32_t seconds, int32_t code) {
  const int32_t u = tdd_unit_seconds(code);
  // The unit is 0 when a bad code was reported and the handler returned; the test avoids a
  // division by zero.
  return u ? double(seconds) / double(u) : 0.0;
}

// Starts at weeks and steps down to the first unit that gives a whole number of at most 100. 5400
// seconds is 1.5 hours but 90 minutes, so the result is 90 with code 1.
double tdd_auto_unit(int32_t seconds, int32_t* code) {
  // Zero is whole in weeks too; this makes it come out as 0 seconds.
  if (seconds == 0) {
    *code = 0;
    return 0.0;
  }
  int32_t unit = 4;
  double value = tdd_value_in_unit(seconds, unit);
  while (value <= 100) {
    if (value == std::floor(value) || unit == 0) {
      *code = unit;
      return value;
    }
    --unit;
    value = tdd_value_in_unit(seconds, unit);
  }
  // The last step went past 100, so go back one unit: 9000 seconds is 150 minutes and becomes 2.5
  // hours. Above 100 weeks there is no larger unit, and weeks stay.
  if (unit < 4) {
    ++unit;
    value = tdd_value_in_unit(seconds, unit);
  }
  *code = unit;
  return value;
}

// Counts the characters before the decimal point, sign included: 150 gives 3 and -150 gives 4.
int32_t tdd_digits(double value) {
  int32_t n = value < 0 ? 2 : 1;
  for (double a = std::fabs(value) * 0.1; a >= 1; a *= 0.1) ++n;
  return n;
}

// The text lives in one static buffer that the next call overwrites. A negative width aligns the
// number to the left. With width 3, 5400 seconds gives " 90 Minute(s)"; with width 1 the number
// does not fit and the text is empty.
const char* tdd_duration_text(int32_t seconds, int32_t width) {
  static char buffer[50];
  buffer[0] = '\0';
  int32_t unit = 0;
  const double value = tdd_auto_unit(seconds, &unit);
  const char* name = tdd_unit_name(unit);
  const int32_t w = width < 0 ? -width : width;
  if (tdd_digits(value) > w) return buffer;
  // A text that does not fit whole stays empty, as one too wide for its field.
  const int n = std::snprintf(buffer, sizeof buffer, "%*.*f %s", int(width), 0, value, name);
  if (n < 0 || size_t(n) >= sizeof buffer) buffer[0] = '\0';
  return buffer;
}

void tdd_install_converters(tdd_dictionary* d) {
  static const tdd_converter kBase[16] = {
      nullptr,          tdd_cnv_string,      tdd_cnv_char,       tdd_cnv_double, tdd_cnv_short,
      tdd_cnv_float,    tdd_cnv_int,         tdd_cnv_long,       tdd_cnv_long,   tdd_cnv_lines,
      tdd_cnv_set_name, tdd_cnv_record_name, tdd_cnv_field_name, tdd_cnv_long,   tdd_cnv_date,
      tdd_cnv_duration};
  // The loader has refused dictionaries with fewer than 16 types.
  if (d->types.size() < 16) {
    TDD_FATAL("INF INV <%s> <%ld>", "TYPES", long(d->types.size()));
    return;
  }
  // The position in the table is the type number. Type 0 gets nothing here, and types 7, 8 and 13
  // share one converter.
  for (int t = 1; t <= 15; ++t) d->types[size_t(t)].converter = kBase[t];
  // Must come after the base table, since a type with named values uses the enum converter even
  // when its number is 1 to 15.
  for (tdd_type& t : d->types)
    if (t.nbv > 0) t.converter = tdd_cnv_enum;
}
