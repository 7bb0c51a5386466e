#include "OldRecord.h"

#include <cstring>
#include <string>

#include "ConversionError.h"
#include "ConverterIds.h"
#include "ConverterWalks.h"
#include "ElementCodes.h"
#include "tdd_records.h"

namespace duvodu {

int32_t OldRecordSize(int32_t recordType) {
  trv_record_facts facts{};
  if (trv_record_facts_of(recordType, &facts, -1) != 0) return 0;
  return facts.data_length > 0 ? facts.data_length : 0;
}

OldRecord::OldRecord(int32_t recordType, std::vector<unsigned char> bytes, db_address address)
    : type_(recordType), address_(address) {
  if (!bytes.empty()) std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
}

unsigned char* OldRecord::Reserve(size_t size) {
  size_ = size;
  if (size <= kInlineBytes) return inline_.data();
  heap_.resize(size);
  return heap_.data();
}

namespace {

// Ends the run on a read of the old record at `address` that failed with
// `status`, naming the file and the address the engine was reading (taken
// right after the failing call: the next engine call forgets them).
[[noreturn]] void RaiseReadError(const std::string& what, db_address address, int32_t status,
                                 const std::string& place) {
  RaiseConversionError("Unable to read the " + what + " at " + tdd_dba_text(address) + " (status " +
                       std::to_string(status) + (place.empty() ? "" : ", " + place) + ")");
}

}  // namespace

OldRecord OldRecord::ReadCurrent(int32_t recordType) {
  const int32_t size = OldRecordSize(recordType);
  OldRecord record;
  record.type_ = recordType;
  record.address_ = tdd_current_dba();
  unsigned char* bytes = record.Reserve(static_cast<size_t>(size));
  // A type without fields (size 0) reads as its address; the read still
  // checks that the current record is a live one of the type.
  unsigned char none = 0;
  if (tdd_getrec(recordType, size > 0 ? bytes : &none, size) != 0) {
    const int32_t status = tdd_last_status();
    const std::string place = trv_error_place();
    RaiseReadError(std::string(tdd_record_name(recordType)) + " record", record.address_, status, place);
  }
  return record;
}

OldRecord OldRecord::ReadCurrentAnyType() {
  const db_address address = tdd_current_dba();
  const int32_t type = tdd_current_type();
  if (tdd_last_status() != 0) {
    const std::string place = trv_error_place();
    RaiseReadError("old record", address, tdd_last_status(), place);
  }
  return ReadCurrent(type);
}

OldRecord OldRecord::Peek(db_address address) {
  const db_address saved = CurrentAddress();
  if (saved == address) return ReadCurrentAnyType();
  MakeCurrent(address);
  OldRecord record = ReadCurrentAnyType();
  if (saved != 0) MakeCurrent(saved);
  return record;
}

db_address OldRecord::Owner(int32_t set) const { return OwnerOf(address_, set); }

db_address OldRecord::RequiredOwner(int32_t set, const char* what) const {
  return RequiredOwnerOf(address_, set, what);
}

std::string OldRecord::ElementCode() const {
  const char* code = GetElementCode(address_);
  return code ? code : std::string();
}

void OldRecord::RaiseBeyond(size_t offset, size_t width) const {
  RaiseConversionError("Field at offset " + std::to_string(offset) + " (" + std::to_string(width) +
                       " bytes) lies beyond the " + std::to_string(size_) + " bytes of a " + tdd_record_name(type_) +
                       " record");
}

std::string OldRecord::RawText(size_t offset, size_t fieldSize) const {
  const char* p = reinterpret_cast<const char*>(At(offset, fieldSize));
  return std::string(p, strnlen(p, fieldSize));
}

std::string OldRecord::TextFrom(size_t offset) const {
  if (offset >= size_) return RawText(offset, 0);
  return RawText(offset, size_ - offset);
}

}  // namespace duvodu
