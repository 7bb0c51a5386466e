#pragma once
// Opens files the run reads or writes by name (the system parameters file,
// the log file, the resume files) only when they are regular files: a FIFO
// or a device named by mistake would block the run or swallow what it writes.
#include <sys/types.h>

#include <string>

// open(2) with O_NONBLOCK added for the open itself (a FIFO without a writer
// does not block), then the file's kind checked and the flag cleared. A
// file that is not a regular one is closed again: -1 with errno EINVAL.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0);
