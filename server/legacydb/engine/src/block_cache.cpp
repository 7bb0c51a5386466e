#include "block_cache.h"

#include "engine_state.h"
#include "os_file.h"

#include <algorithm>
#include <cstring>

namespace trv {

const BlockCache::Block* BlockCache::find(int file, int fd, int64_t number) {
  ++tick_;
  if (last_ < blocks_.size() && blocks_[last_].file == file && blocks_[last_].number == number) {
    blocks_[last_].used = tick_;
    return &blocks_[last_];
  }
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (b.file == file && b.number == number) {
      b.used = tick_;
      last_ = i;
      return &b;
    }
  }
  // A miss: the block used longest ago (the first of them) is read over.
  size_t victim = 0;
  for (size_t i = 1; i < blocks_.size(); ++i)
    if (blocks_[i].used < blocks_[victim].used) victim = i;
  if (blocks_.size() < kBlocks) {
    blocks_.emplace_back();
    victim = blocks_.size() - 1;
  }
  Block& b = blocks_[victim];
  // Only the bytes a read put there are ever used.
  if (!b.bytes) b.bytes = std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes);
  b.file = -1;  // until the read succeeds
  const ssize_t r = os::read_at(fd, b.bytes.get(), kBlockBytes, off_t(number) * off_t(kBlockBytes));
  note_read(r);
  if (r < 0) return nullptr;
  b.file = file;
  b.number = number;
  b.length = size_t(r);
  b.used = tick_;
  last_ = victim;
  return &b;
}

ssize_t BlockCache::read(int file, int fd, uint8_t* const* bufs, size_t count, size_t each, off_t offset) {
  const size_t total = count * each;
  size_t done = 0;
  while (done < total) {
    const uint64_t at = uint64_t(offset) + done;
    const Block* b = find(file, fd, int64_t(at / kBlockBytes));
    if (!b) return done ? ssize_t(done) : -1;
    const size_t within = size_t(at % kBlockBytes);
    if (within >= b->length) break;  // the end of the file
    size_t n = std::min(b->length - within, total - done);
    // Into the buffers the bytes fall in.
    for (size_t left = n, from = within; left > 0;) {
      const size_t buf = done / each, into = done % each, piece = std::min(left, each - into);
      std::memcpy(bufs[buf] + into, b->bytes.get() + from, piece);
      done += piece;
      from += piece;
      left -= piece;
    }
    if (b->length < kBlockBytes && within + n >= b->length) break;
  }
  return ssize_t(done);
}

}  // namespace trv
