#pragma once
// Notes: the free text fields of old records, one M_NOTE row each.
// M_NOTE rows go through one batched insert; the step's finish flushes it
// before its commit (FlushNotes), so a step's notes are written with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OldAddress.h"
#include "SQLValue.h"

namespace duvodu {

class ConversionRun;

// The longest NOTE stored; NOTELENGTH keeps the length before the cut.
constexpr size_t kNoteMaxLength = 2000;

// The lines joined: each line shorter than 78 characters is followed by
// "\n" (a longer one is wrapped and joins the next directly).
std::string JoinNoteLines(const std::vector<std::string>& lines);
// The lines of a text field of the current record.
std::vector<std::string> ReadNoteLines(ConversionRun& run, int32_t textField);
// Appends those lines to text one after the other, as they are.
void AppendTextLines(ConversionRun& run, int32_t textField, std::string& text);

// The note of the text field of the current record as an M_NOTE row: null id
// and nothing written for a note of no lines; high characters translated.
SQLId ConvertNote(ConversionRun& run, int32_t textField);
// One M_NOTE row with the next id of M_NOTE; the text loses its trailing
// blanks, then a text over 2000 characters is cut in place (and loses the
// blanks the cut leaves at its end); NOTELENGTH is the length before the cut.
SQLId InsertNote(ConversionRun& run, std::string& text);
// Writes the notes still held (before every commit of a step).
void FlushNotes(ConversionRun& run);
// Forgets the M_NOTE counter and the held rows (tests; a new run).
void ResetNotes(ConversionRun& run);
// Texts read by this process whose chain ended early (each one logged): a
// run that read one ends non-zero.
int32_t BrokenTextCount(ConversionRun& run);

// The joined text of the field, untranslated, without trailing blanks
// (before and after a cut), always terminated: at most size - 1 characters
// copied (size 0 writes nothing).
void ReadNoteText(ConversionRun& run, int32_t textField, char* buffer, size_t size);
// The same as a string of at most maxChars characters.
std::string NoteText(ConversionRun& run, int32_t textField, size_t maxChars);

// The notes of another record than the current one: read with that record
// current, then the current record is current again.
// ConvertNote of the text field of the record at the address.
SQLId ConvertNoteOf(ConversionRun& run, db_address record, int32_t textField);
// ReadNoteLines of the text field of the record at the address.
std::vector<std::string> NoteLinesOf(ConversionRun& run, db_address record, int32_t textField);

}  // namespace duvodu
