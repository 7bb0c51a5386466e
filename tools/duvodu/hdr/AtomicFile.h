#pragma once
// Whole-file replacement for the resume files: the bytes go to a temporary
// name in the same folder, are synced, and the temporary is renamed over the
// target, so a reader sees either the previous file or the new one, never a
// part of either.
#include <cstdint>
#include <string>
#include <vector>

enum class AtomicWriteStatus {
  Written = 0,
  CannotCreate,  // the temporary could not be created (folder missing, read-only, ...)
  WriteFailed,   // write, sync or rename failed (full disk, I/O error)
};

// Replaces path with size bytes from data. On failure the temporary is removed
// and the previous file at path is left as it was.
AtomicWriteStatus AtomicWriteFile(const std::string& path, const void* data, size_t size);
inline AtomicWriteStatus AtomicWriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  return AtomicWriteFile(path, bytes.data(), bytes.size());
}

// Reads a whole file. False when it cannot be opened or read; missing tells
// which (a file that does not exist, as opposed to one that cannot be read).
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out, bool* missing = nullptr);

// Test seam: while set, every AtomicWriteFile whose path ends with the given
// name fails with WriteFailed after writing part of its temporary (as a full
// disk would). Empty clears it.
void SetAtomicWriteFailureForTest(const std::string& fileName);

// Little-endian field encoding of the resume files; no struct is written whole.
void PutLE32(std::vector<unsigned char>& out, uint32_t value);
uint32_t GetLE32(const unsigned char* p);
void PutLE64Double(std::vector<unsigned char>& out, double value);
double GetLE64Double(const unsigned char* p);
