// The engine's narrow interface over the operating system's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace trv::os {

int open_read_only(const char* path);  // -1 and errno on failure
// As open_read_only; when the name is not found, a name in the same folder
// that differs only in letter case is taken (names stored by the old
// platform ignore case).
int open_read_only_any_case(const char* path);
int open_read_write(const char* path, bool create_exclusive);
ssize_t read_at(int fd, void* buf, size_t n, off_t offset);  // retries EINTR
// `count` buffers of `each` bytes from `offset` on in one call where the
// system allows: the bytes read in all, short at the end of the file.
ssize_t read_at_into(int fd, uint8_t* const* bufs, size_t count, size_t each, off_t offset);
ssize_t write_at(int fd, const void* buf, size_t n, off_t offset);
int close_fd(int fd);
int sync_fd(int fd);
// The file's size in bytes, -1 and errno on failure.
off_t size_of(int fd);

}  // namespace trv::os
