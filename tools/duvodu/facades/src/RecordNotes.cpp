#include "RecordNotes.h"

#include "ConverterWalks.h"
#include "Notes.h"

SQLId ConvertNoteOf(db_address record, int32_t textField) {
  const db_address saved = CurrentAddress();
  MakeCurrent(record);
  const SQLId note = ConvertNote(textField);
  RestoreCurrent(saved);
  return note;
}

std::vector<std::string> NoteLinesOf(db_address record, int32_t textField) {
  const db_address saved = CurrentAddress();
  MakeCurrent(record);
  std::vector<std::string> lines = ReadNoteLines(textField);
  RestoreCurrent(saved);
  return lines;
}
