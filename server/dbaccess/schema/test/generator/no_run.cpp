// A library without the generator's export.
extern "C" __attribute__((visibility("default"))) int NotRun() { return 1; }
