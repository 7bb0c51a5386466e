#pragma once
// What linking the sub-assemblies' MOs to their parents' steps takes of the
// line items, kept by the line items' step for the links' step of the same
// run, which scanned every line item once more for it: each sub-assembly
// line item with its item and its parent, and the process of each line item
// that owns sub-assemblies. Both come in address order (the line items'
// step scans them in slot order); the links' step walks the sub-assemblies
// in place of the line items only when their list is complete, and reads
// a line item wherever nothing is kept for it.
#include <cstdint>

#include "KeptByAddress.h"

namespace duvodu {

struct SubAssemblyOwners {
  // The owner in the items' set, kept with the parent (0 where that is).
  uint32_t item = 0;
  // The owner in the parents' set; 0 when the line items' step did not ask
  // for it (no MO made) or found none: the links' step asks then.
  uint32_t parent = 0;
};

struct SubAssemblyList {
  // Every sub-assembly line item the scan met.
  KeptByAddress<SubAssemblyOwners> subAssemblies;
  // The process owner of a line item that owns sub-assemblies, where the
  // line items' step asked for it; 0 when it found none.
  KeptByAddress<uint32_t> processes;

  void Clear() {
    subAssemblies.Clear();
    processes.Clear();
  }
};

}  // namespace duvodu
