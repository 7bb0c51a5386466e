#pragma once

// Fixed-size block pools and the size-class allocator built on them.
//
// A KvFactory hands out elements of one size from blocks of about 64 KiB,
// keeps freed elements on a free list and gives its blocks back when it
// empties. 157 of them, one per size class, serve requests of up to 8188
// bytes through KvPoolAlloc; larger requests go to the C library heap.
//
// Two environment variables, read once at the first use, switch the machinery
// off: KV_NO_MEMPOOL bypasses the size classes (KvPoolAlloc becomes malloc),
// KV_NO_FACTORY turns every pool into plain heap calls (and, as the classes
// are pools, bypasses them too). The sanitizer runs set both, so that every
// block is seen by the tools.
//
// Single-threaded, like the programs: nothing here is locked.

#include <cstddef>
#include <cstdint>

// Number of size classes; also the header value of a block that comes
// straight from the heap.
constexpr unsigned KV_POOL_CLASSES = 157;
constexpr unsigned KV_POOL_HEAP = KV_POOL_CLASSES;

// Every element and every block of the allocator starts on this boundary, as
// malloc's results do; 8-byte values and the pools' links need no less.
constexpr std::size_t KV_POOL_ALIGN = 16;

class KvFactory {
 public:
  // The element size is raised to a multiple of KV_POOL_ALIGN; the elements
  // per block to at least 1024 / size, then lowered to at most 65536 / size
  // (never below one). The pool joins the process-wide pool list.
  KvFactory(std::uint32_t elementSize, std::uint32_t elementsPerBlock, bool grow);
  virtual ~KvFactory();

  KvFactory(const KvFactory&) = delete;
  KvFactory& operator=(const KvFactory&) = delete;

  // An element; with KV_NO_FACTORY set, malloc(size).
  void* Alloc(std::size_t size);
  // Gives an element back (null is ignored); with KV_NO_FACTORY set, free.
  // A pool whose every element is free again, after more than one block's
  // worth was in use at once, releases all its blocks.
  void Free(void* element);

  // Frees every block; capacity and free count become 0.
  void ReleaseAll();
  // Releases every block all of whose elements are free.
  void Trim();
  static void TrimAll();

  // Changes the element size of a pool none of whose elements is in use;
  // returns false (and changes nothing) while some are.
  bool SetElementSize(std::uint32_t elementSize);
  void SetBlockCount(std::uint32_t elementsPerBlock, bool grow);
  std::uint32_t GetElementSize() const { return elementSize_; }
  std::uint32_t InUse() const { return capacity_ - freeCount_; }

  // For tests and diagnostics.
  std::uint32_t ElementsPerBlock() const { return elementsPerBlock_; }
  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t FreeCount() const { return freeCount_; }
  std::uint32_t HighWaterMark() const { return highWater_; }
  unsigned BlockCount() const;

 private:
  struct Block;
  friend struct KvPoolAccess;

  void AddBlock();
  void* Pop();
  void Push(void* element);
  void LimitBlockCount();

  std::uint32_t elementSize_;
  std::uint32_t elementsPerBlock_;
  bool grow_;
  std::uint32_t capacity_ = 0;
  std::uint32_t freeCount_ = 0;
  std::uint32_t highWater_ = 0;
  Block* blocks_ = nullptr;
  void* freeList_ = nullptr;
  KvFactory* next_ = nullptr;
};

// Size-class allocation: n + 4 bytes (the request plus the 4-byte header the
// class table is laid out for) pick the smallest class that holds them; above 8192 the block comes from the heap.
// Every result is aligned on KV_POOL_ALIGN. KvPoolAlloc(0) gives a block of
// the smallest class; null only when the heap is exhausted.
void* KvPoolAlloc(std::size_t n);
// The first use: reads the switches, builds the classes (or chooses the plain
// heap) and serves the request. KvPoolAlloc runs it by itself the first time.
void* KvSelectAllocator(std::size_t n);
// Null is ignored. A pointer that this allocator did not hand out, or hands
// out no more, is a fatal report.
void KvPoolFree(void* p);
// Keeps the leading bytes; null when the heap is exhausted (p stays valid).
void* KvPoolRealloc(void* p, std::size_t n);
// KvFactory::Trim on each size class, when the classes exist.
void KvTrimPools();

// The size class that serves a request of n bytes (KV_POOL_HEAP above 8188).
unsigned KvPoolClassOf(std::size_t n);
// Bytes a block of that class holds for its caller.
std::size_t KvPoolClassCapacity(unsigned cls);
// The header value of a block of KvPoolAlloc while the classes are built:
// its class or KV_POOL_HEAP; -1 in plain heap mode (no headers).
int KvPoolHeaderOf(const void* p);
// The pool of a size class (null while the classes are not built).
const KvFactory* KvPoolClass(unsigned cls);
// True while the size classes are built.
bool KvPoolClassesBuilt();
// Registered with atexit when the classes are built: from then on the classes
// are destroyed as soon as every element of them is free; later requests are
// served by the heap.
void KvPoolExitHandler();
