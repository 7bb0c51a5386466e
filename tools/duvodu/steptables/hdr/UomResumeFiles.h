#pragma once

namespace duvodu {

struct UomTables;

// "uomtable.bin" is written at save points from 6 on and "itemconv.bin" from
// 7 on, before "hash.bin"; this hooks both into the save points (once per
// run: the writers read the run's tables).
void RegisterUomResumeFiles(UomTables& units);

}  // namespace duvodu
