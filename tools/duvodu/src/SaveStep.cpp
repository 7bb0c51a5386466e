#include <vector>

#include "AtomicFile.h"
#include "ConverterFrame.h"
#include "ExecPoint.h"
#include "IdHashTable.h"
#include "KillHook.h"
#include "ResumeSet.h"
#include "SequenceTable.h"

// The kill points inside a save stand for a crash between the writes of
// SaveExecPoint: they leave the files as such a crash would.
void SaveStepPoint(int32_t point) {
  const std::string prefix = "save:" + std::to_string(point) + ":";
  KillPoint(prefix + "before-hash");
  if (KillPointIs(prefix + "before-execpoint")) {
    TheSequenceTable().WriteBack();
    CommitStep();
    WriteResumeSetPending();
    SaveIdHashTable();
    WriteResumeSetWhole(point, GetExecPoint());
    KillPoint(prefix + "before-execpoint");
  }
  if (KillPointIs(prefix + "mid-hash")) {
    TheSequenceTable().WriteBack();
    CommitStep();
    // Half of the new map in the writer's temporary; the previous "hash.bin" stays.
    std::vector<unsigned char> bytes = SerializeIdHashTable();
    bytes.resize(bytes.size() / 2);
    const std::string temporary = ResumeFilePath("hash.bin") + ".tmp";
    if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    KillPoint(prefix + "mid-hash");
  }
  SaveExecPoint(point);
}
