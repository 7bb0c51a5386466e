#pragma once
// "uomtable.bin" is written at save points from 6 on and "itemconv.bin" from
// 7 on, before "hash.bin"; this hooks both into the save points (once).
void RegisterUomResumeFiles();
// After ClearResumeFileWritersForTest: the next use registers them again.
void ForgetUomResumeFilesForTest();
