#pragma once
// Import files (".tni") for line items whose process has alternate routings:
// the import tool creates their customer order lines and MOs later, once the
// routings are set up. Files go to the working directory, CR LF line ends.
//
// Every failure to create or write a file raises a logged core exception
// naming the file: line items sent here get no rows, so a lost line would be
// lost data. The description, the last value of a line, is written with its
// commas; a line break in a value is written as a blank (logged), and a code
// holding a comma is refused, naming the old record.
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "SQLValue.h"

namespace duvodu {

// Values of one customer order data line (COLineItemDef).
struct CoLineItemImportRow {
  int32_t coHeaderId = -1;
  int32_t itemId = -1;
  int32_t uomId = -1;  // -1 for no unit
  int32_t lineNumber = 0;
  double totalQty = 0.0;  // also written as ToDeliverQty
  SQLTime requestedDate = 0;
  SQLTime confirmedDate = 0;
  int32_t status = 0;
  double salesPrice = 0.0;
  int32_t priority = 0;
  std::string description;
};

// Values of one MO data line (MODef).
struct MoImportRow {
  std::string code;
  int32_t processId = -1;  // -1 for no process
  int32_t itemId = -1;
  int32_t uomId = -1;
  double toProcessQty = 0.0;
  SQLTime plannedStartDate = 0;
  SQLTime plannedEndDate = 0;
  int32_t modifiableByRcm = 0;
  std::string description;
};

// One open import file.
class ImportFileWriter {
 public:
  // Creates (truncates) the file and writes its header lines; prints the
  // "Found ..." and "See TNImport file ..." lines on the console.
  static std::unique_ptr<ImportFileWriter> WriteCoLineItemImportFile(const std::string& fileName, bool started);
  static std::unique_ptr<ImportFileWriter> WriteMoImportFile(const std::string& fileName, bool started);

  // Appends one data line and flushes it. record names the old record in
  // the refusal of a value that the file format cannot carry.
  void WriteCoLineItemImportRow(const CoLineItemImportRow& row, const std::string& record);
  void WriteMoImportRow(const MoImportRow& row, const std::string& record);

  // Appends one line (without its line end) and flushes it.
  void WriteLine(const std::string& line);

  const std::string& FileName() const { return fileName_; }

 private:
  ImportFileWriter(const std::string& fileName, bool started, bool coLineItems);

  std::string fileName_;
  std::ofstream out_;
};

// The four files of a run, each opened on its first line item.
class ImportFiles {
 public:
  // Line status 6 goes to the "To Do" file, 5 to none, any other to the
  // "Started" one. Returns whether a line was written.
  bool AddCoLineItem(int32_t lineStatus, const CoLineItemImportRow& row, const std::string& record);
  bool AddMo(int32_t lineStatus, const MoImportRow& row, const std::string& record);

 private:
  // The two files of one kind of line.
  struct LineFiles {
    const char* started;
    const char* toDo;
    bool coLineItems;
  };
  bool Add(int32_t lineStatus, const LineFiles& files, const std::function<std::string()>& format);
  ImportFileWriter& Writer(const std::string& name, bool started, bool coLineItems);
  std::map<std::string, std::unique_ptr<ImportFileWriter>> writers_;
};

// One data line without its line end; a code holding a comma raises the
// logged core exception naming record, a line break is logged and written as
// a blank.
std::string FormatCoLineItemImportLine(const CoLineItemImportRow& row, const std::string& record);
std::string FormatMoImportLine(const MoImportRow& row, const std::string& record);

// Import-file texts of values.
std::string ImportNumberText(double value);  // reads back to the same double
std::string ImportDateText(SQLTime t);       // "%Y-%m-%d %H:%M:%S"; empty outside 0..2147397247

}  // namespace duvodu
