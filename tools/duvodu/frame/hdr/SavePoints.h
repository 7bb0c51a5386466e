#pragma once
// The run's save points and its resume start: what a save point writes
// (through the resume files of resume/, the sequence table and the id map)
// and in which order, the reload of a /RESUME, and the removal of the files
// at a fresh start and at the end.
#include <cstdint>
#include <string>

#include "KVCOREException.h"
#include "Status.h"

namespace duvodu {

class ConversionRun;

// A save that failed: the message was printed and the previous resume files
// are whole; the run stops so that /RESUME redoes the step.
class ResumeSaveError : public KvException {
 public:
  explicit ResumeSaveError(const std::string& text) : KvException(text, false) {}
};

// At save point `point`, after the step committed and moved its pending ids:
// writes the sequence counters back (and commits), the registered files,
// "hash.bin", and only when all of them were written "execpoint.bin".
// A failure prints the "not saved" message of the file and throws
// ResumeSaveError (a KvException) with the point unchanged on disk.
void SaveExecPoint(ConversionRun& run, int point);
// The save a step makes at its end (SaveExecPoint at the point).
void SaveStepPoint(ConversionRun& run, int32_t point);

// The resume start: loads "hash.bin" then "execpoint.bin" with the messages
// of the resume set-up ("...loading ..." and "\nDone.\n"). Returns Ok when the
// run can go on, or Aborted after printing "Error! Hash table not restored.\n"
// (missing or damaged map) or "\nError! Exec point not restored.\n" (a
// damaged point file). A missing "execpoint.bin" is point 0.
Status LoadResumeFiles(ConversionRun& run);

// Removes the four resume files without a message (a fresh run starts
// without them), "execpoint.bin" first.
void RemoveResumeFiles();
// The end of a conversion: "\n\nDeleting unnecessary files...", the set
// marked ended (WriteResumeSetEnded), then "execpoint.bin", "itemconv.bin",
// "uomtable.bin", "hash.bin" and the set itself; failures of a removal
// ignored; "Done\n". When the mark cannot be written every file stays, whole
// (a /RESUME redoes the end); the error of the mark then.
Status DeleteResumeFiles();

// ReadExecPointFile, and a point read is also the one a signal reports as on disk.
Status RestoreExecPointFile();

}  // namespace duvodu
