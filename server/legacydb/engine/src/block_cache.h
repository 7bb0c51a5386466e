// Recently read blocks of the open database's files, under the page pool.
// The pool holds few pages and the converters' set walks come back to the
// same stretch of a file many times over; reading each stretch once as a
// block and taking its pages from there saves a system call for every pool
// miss. The engine only reads its files, so a block stays valid while the
// database stays open; the pools and this cache start empty at every open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace trv {

class BlockCache {
 public:
  static constexpr size_t kBlockBytes = 64 * 1024;
  static constexpr size_t kBlocks = 32;

  // As os::read_at_into: `count` buffers of `each` bytes from `offset` of
  // the engine's file `file`, open as `fd`; the bytes read in all, short at
  // the end of the file, -1 when nothing could be read.
  ssize_t read(int file, int fd, uint8_t* const* bufs, size_t count, size_t each, off_t offset);

 private:
  struct Block {
    int file = -1;
    int64_t number = -1;
    uint64_t used = 0;
    size_t length = 0;  // bytes the file held there when it was read
    std::unique_ptr<uint8_t[]> bytes;
  };
  const Block* find(int file, int fd, int64_t number);

  std::vector<Block> blocks_;
  uint64_t tick_ = 0;
  size_t last_ = 0;
};

}  // namespace trv
