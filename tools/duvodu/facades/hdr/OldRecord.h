#pragma once
// A typed view over the bytes of one old record as tdd_getrec reads them.
// A record knows its address and answers its owners and its element code
// itself; every read of another record than the current one (Peek, Owner)
// leaves the old database's current record where it was, so a converter
// never keeps the currency by hand.
// Every reader checks its offset against the record's size; a field beyond
// the record ends the run with a logged KvException naming the record type
// and the offset, instead of reading past the buffer.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "LittleEndian.h"
#include "OldAddress.h"

namespace duvodu {

class OldRecord {
 public:
  OldRecord() = default;
  // The bytes of a record of the type (tests build records from bytes).
  OldRecord(int32_t recordType, std::vector<unsigned char> bytes, db_address address = 0);

  // Reads the current record, which must be of the type (tdd_getrec); a
  // failed read raises the logged KvException.
  static OldRecord ReadCurrent(int32_t recordType);
  // Reads the current record whatever its type.
  static OldRecord ReadCurrentAnyType();
  // Reads the record at the address whatever its type; the current record
  // stays current (a failed restore ends the run).
  static OldRecord Peek(db_address address);

  int32_t Type() const { return type_; }
  db_address Address() const { return address_; }
  size_t Size() const { return size_; }
  const unsigned char* Data() const { return size_ > kInlineBytes ? heap_.data() : inline_.data(); }

  // The record's owner in the set; 0 when not connected. The current record
  // stays current.
  db_address Owner(int32_t set) const;
  // As Owner; not connected ends the run naming what and the record.
  db_address RequiredOwner(int32_t set, const char* what) const;
  // The name by which the old product's users know the record (empty when
  // its type has none); the current record stays current.
  std::string ElementCode() const;

  // Little-endian readers (inline: a walk reads every field of every record).
  uint8_t U8(size_t offset) const { return *At(offset, 1); }
  int16_t I16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint16_t U16(size_t offset) const { return GetLE16(At(offset, 2)); }
  int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  uint32_t U32(size_t offset) const { return GetLE32(At(offset, 4)); }
  float F32(size_t offset) const { return GetLE32Float(At(offset, 4)); }
  double F64(size_t offset) const { return GetLE64Double(At(offset, 8)); }
  db_address Addr(size_t offset) const { return U32(offset); }
  // The text of a field of fieldSize bytes: up to its first NUL or the field's
  // end, untranslated and untrimmed.
  std::string RawText(size_t offset, size_t fieldSize) const;
  // The rest of the record from the offset up to the first NUL (codes the
  // element-code table reads "from byte 8 on").
  std::string TextFrom(size_t offset) const;

 private:
  // Most records' bytes fit beside the record, so that a walk's reads
  // take no allocation; a longer record's go to the heap.
  static constexpr size_t kInlineBytes = 256;
  // Room for `size` bytes, Data() from now on.
  unsigned char* Reserve(size_t size);
  // Every field read passes here: the check stays small enough to inline,
  // the error's text is built out of line.
  const unsigned char* At(size_t offset, size_t width) const {
    if (offset > size_ || width > size_ - offset) [[unlikely]]
      RaiseBeyond(offset, width);
    return Data() + offset;
  }
  [[noreturn]] void RaiseBeyond(size_t offset, size_t width) const;

  int32_t type_ = 0;
  db_address address_ = 0;
  size_t size_ = 0;
  std::array<unsigned char, kInlineBytes> inline_;
  std::vector<unsigned char> heap_;
};

// The data length of a record type of the open database (0 when unknown).
int32_t OldRecordSize(int32_t recordType);

}  // namespace duvodu
