#pragma once

namespace duvodu {

// Step 27: the links between an item and a trading partner (DBSPC) become
// customer cross references (partner type 1 or 3) and supplier cross
// references (type 2 or 3). The first supplier cross reference of an item
// in slot order is its default supplier.

class StepContext;

// It runs whenever the run reaches it; a resume that redoes it finds its two
// tables emptied by the purge of its group.
void ConvertCrossReferences(StepContext& step);

}  // namespace duvodu
