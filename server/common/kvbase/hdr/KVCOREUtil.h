#pragma once

// Small C-level utilities of the procedural layers: heap texts, trimming,
// file opening, start-up of the C level and rounding with a tolerance.
// Heap texts come from KvAlloc and go back with KvFree.

#include <cstdio>

// A heap copy; null gives null.
char* KvStrDup(const char* text);
// Appends `more` to the heap text (null starts from an empty text) and
// returns the possibly moved text; null `more` returns `text` unchanged.
char* KvStrAppend(char* text, const char* more);
// Blanks are spaces; each works in place and returns the text.
char* KvTrimRight(char* text);
char* KvTrimLeft(char* text);
char* KvTrim(char* text);
// Removes `c` at the front (side 0), at the end (side 1) or both (any other).
char* KvTrimChar(char* text, char c, int side);

// Opens with fopen, retrying while the open is interrupted. On failure the
// handle is null and, when fatalOnFailure is set, the fatal handler gets
// "OPEN : <path> <mode>". A mode above 11 characters is refused.
bool KvFileOpen(const char* path, const char* mode, bool fatalOnFailure, std::FILE** file);
void KvFileClose(std::FILE** file);

// Start-up of the C level: the exit-callback registry and the base time.
void KvInitCore();

// x rounded toward zero.
double KvTruncate(double x);
// floor(x) when the fraction is below 10^-digits, else ceil(x).
double KvCeilTolerant(double x, int digits);
// The comparison tolerance of the item conversions (default 0.00001).
void KvSetTolerance(double tolerance);
double KvGetTolerance();
