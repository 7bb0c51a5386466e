#pragma once
// Runs a data generator library: its export "Run" (C linkage, taking the two
// texts) is called once between loading and freeing the library.
#include <string>

extern "C" {
typedef void KvDataGeneratorRun(const char* first, const char* second);
}

// The empty text, or the text of the exception the generator raised and a
// line "Unhandled exception in Metric data generator.". A library that cannot
// be loaded raises KvException "Error loading Library \"file\""; one without
// the export "Error loading run function from dll.".
std::string RunDataGenerator(const std::string& library, const std::string& first, const std::string& second);
