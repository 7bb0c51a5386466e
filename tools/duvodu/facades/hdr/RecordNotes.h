#pragma once
// The notes of another record than the current one: read with that record
// current, then the current record is current again.
#include <cstdint>
#include <string>
#include <vector>

#include "OldAddress.h"
#include "SQLValue.h"

// ConvertNote of the text field of the record at the address.
SQLId ConvertNoteOf(db_address record, int32_t textField);
// ReadNoteLines of the text field of the record at the address.
std::vector<std::string> NoteLinesOf(db_address record, int32_t textField);
