// Oracle's 7-byte DATE (external type KV_OCI_DATE): century + 100, year of
// the century + 100, month, day, hour + 1, minute + 1, second + 1. The one
// codec of the back end, the SQL layer's date values, the recording back end
// and the stand-in library.
#pragma once

enum : int { KV_ORACLE_DATE_SIZE = 7 };

// Calendar values: year 0 to 9999, month 1 to 12, day 1 to 31, hour 0 to 23,
// minute and second 0 to 59.
struct KvOracleDateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The caller keeps the fields in their ranges.
inline void KvOracleDateEncode(const KvOracleDateFields& f, unsigned char* d) {
  d[0] = static_cast<unsigned char>(f.year / 100 + 100);
  d[1] = static_cast<unsigned char>(f.year % 100 + 100);
  d[2] = static_cast<unsigned char>(f.month);
  d[3] = static_cast<unsigned char>(f.day);
  d[4] = static_cast<unsigned char>(f.hour + 1);
  d[5] = static_cast<unsigned char>(f.minute + 1);
  d[6] = static_cast<unsigned char>(f.second + 1);
}

// Fills the fields whatever the bytes hold; false when one lies outside its
// range (bytes from a server or a caller are checked by whoever needs it).
inline bool KvOracleDateDecode(const unsigned char* d, KvOracleDateFields& f) {
  f.year = (d[0] - 100) * 100 + (d[1] - 100);
  f.month = d[2];
  f.day = d[3];
  f.hour = d[4] - 1;
  f.minute = d[5] - 1;
  f.second = d[6] - 1;
  return d[0] >= 100 && d[1] >= 100 && d[1] <= 199 && f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 &&
         f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59;
}
