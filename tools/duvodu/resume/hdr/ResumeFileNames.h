#pragma once

namespace duvodu {

// Every resume file's name, in one place. Their layouts: resume/FILES.md.
// All of them live in the resume-file folder (ResumeFileDir).
namespace resumefiles {

inline constexpr const char kExecPoint[] = "execpoint.bin";
inline constexpr const char kIdMap[] = "hash.bin";
inline constexpr const char kUomTable[] = "uomtable.bin";
inline constexpr const char kItemConv[] = "itemconv.bin";
inline constexpr const char kResumeSet[] = "resumeset.txt";

// The files a run removes (at a fresh start and at the end), the set aside:
// "execpoint.bin" first, so that a kill during the removal leaves no point
// that names files already gone.
inline constexpr const char* kRemoved[] = {kExecPoint, kItemConv, kUomTable, kIdMap};
// The files the resume set keeps a checksum of.
inline constexpr const char* kChecked[] = {kIdMap, kUomTable, kItemConv};

}  // namespace resumefiles

}  // namespace duvodu
