#include "KVCOREfactory.h"

#include "KVCOREError.h"
#include "KVCOREPoolSwitches.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer a free element is poisoned past its first 16 bytes
// (the free-list link and the allocator's header), so that a use after
// release is reported even inside a pool's block.
#define KV_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KV_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KV_POOL_POISON(p, n) ((void)(p), (void)(n))
#define KV_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The pool list is a plain pointer so that pools built before main (static
// objects of other files) find it already initialised.
static KvFactory* g_poolList = nullptr;

struct KvFactory::Block {
  Block* next;
  unsigned char* memory;
  std::size_t size;
};

namespace {

constexpr std::uint32_t kBlockBytes = 65536;

std::uint32_t RoundToAlign(std::uint32_t n) {
  std::uint32_t r = static_cast<std::uint32_t>((n + KV_POOL_ALIGN - 1) & ~(KV_POOL_ALIGN - 1));
  return r == 0 ? KV_POOL_ALIGN : r;
}

// The report of a failed block allocation: a fixed file, line and text that
// the log readers look for, not this file's own.
constexpr const char* kBlockFailureFile = ".\\src\\KVCOREfactory";
constexpr int kBlockFailureLine = 139;
constexpr const char* kBlockFailureText = "\"allocatedP->allocatedP_!= 0\"";

[[noreturn]] void BlockAllocationFailed() {
  KvReportPoolFailure(kBlockFailureFile, kBlockFailureLine, kBlockFailureText);
}

}  // namespace

KvFactory::KvFactory(std::uint32_t elementSize, std::uint32_t elementsPerBlock, bool grow)
    : elementSize_(RoundToAlign(elementSize)), elementsPerBlock_(elementsPerBlock), grow_(grow) {
  LimitBlockCount();
  next_ = g_poolList;
  g_poolList = this;
}

KvFactory::~KvFactory() {
  ReleaseAll();
  for (KvFactory** link = &g_poolList; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

void KvFactory::LimitBlockCount() {
  elementsPerBlock_ = std::max(elementsPerBlock_, 1024 / elementSize_);
  elementsPerBlock_ = std::min(elementsPerBlock_, kBlockBytes / elementSize_);
  // An element above 64 KiB would otherwise give empty blocks.
  elementsPerBlock_ = std::max<std::uint32_t>(elementsPerBlock_, 1);
}

unsigned KvFactory::BlockCount() const {
  unsigned n = 0;
  for (const Block* b = blocks_; b; b = b->next) ++n;
  return n;
}

void KvFactory::AddBlock() {
  std::size_t bytes = std::size_t(elementSize_) * elementsPerBlock_;
  auto* record = static_cast<Block*>(std::malloc(sizeof(Block)));
  auto* memory = static_cast<unsigned char*>(record ? std::malloc(bytes) : nullptr);
  if (!memory) {
    std::free(record);
    BlockAllocationFailed();
  }
  *record = Block{blocks_, memory, bytes};
  blocks_ = record;
  capacity_ += elementsPerBlock_;
  freeCount_ += elementsPerBlock_;
  // Element 0 first, so that the last element ends on top.
  for (std::uint32_t i = 0; i < elementsPerBlock_; ++i) {
    unsigned char* e = memory + std::size_t(i) * elementSize_;
    *reinterpret_cast<void**>(e) = freeList_;
    freeList_ = e;
    KV_POOL_POISON(e + KV_POOL_ALIGN, elementSize_ - KV_POOL_ALIGN);
  }
  if (grow_) {
    std::uint32_t limit = kBlockBytes / elementSize_;
    if (elementsPerBlock_ > limit / 2) {
      elementsPerBlock_ = std::max<std::uint32_t>(limit, 1);
      grow_ = false;
    } else {
      elementsPerBlock_ *= 2;
    }
  }
}

inline void* KvFactory::Pop() {
  if (!freeList_) AddBlock();
  void* e = freeList_;
  KV_POOL_UNPOISON(e, elementSize_);
  freeList_ = *static_cast<void**>(e);
  *static_cast<void**>(e) = nullptr;
  --freeCount_;
  std::uint32_t used = capacity_ - freeCount_;
  if (used > highWater_) highWater_ = used;
  return e;
}

inline void KvFactory::Push(void* element) {
  *static_cast<void**>(element) = freeList_;
  freeList_ = element;
  KV_POOL_POISON(static_cast<unsigned char*>(element) + KV_POOL_ALIGN, elementSize_ - KV_POOL_ALIGN);
  ++freeCount_;
  if (freeCount_ == capacity_ && highWater_ > elementsPerBlock_) ReleaseAll();
}

void* KvFactory::Alloc(std::size_t size) {
  if (!KvPoolSwitches().poolsOn) return std::malloc(size);
  return Pop();
}

void KvFactory::Free(void* element) {
  if (!element) return;
  if (!KvPoolSwitches().poolsOn) {
    std::free(element);
    return;
  }
  Push(element);
}

void KvFactory::ReleaseAll() {
  // Oldest block first: the heap then merges the blocks as they come back
  // and gives the memory to the system once, not once per block.
  Block* oldestFirst = nullptr;
  while (blocks_) {
    Block* b = blocks_;
    blocks_ = b->next;
    b->next = oldestFirst;
    oldestFirst = b;
  }
  while (oldestFirst) {
    Block* b = oldestFirst;
    oldestFirst = b->next;
    KV_POOL_UNPOISON(b->memory, b->size);
    std::free(b->memory);
    std::free(b);
  }
  capacity_ = 0;
  freeCount_ = 0;
  freeList_ = nullptr;
  // Hysteresis of the release rule: an emptied pool is given back once;
  // use that then stays within one block keeps that block.
  highWater_ = 0;
}

void KvFactory::Trim() {
  if (freeCount_ == capacity_) {
    ReleaseAll();
    return;
  }
  for (Block** link = &blocks_; *link;) {
    Block* b = *link;
    auto inBlock = [b](void* e) {
      auto* p = static_cast<unsigned char*>(e);
      return p >= b->memory && p < b->memory + b->size;
    };
    std::uint32_t elements = static_cast<std::uint32_t>(b->size / elementSize_);
    std::uint32_t free = 0;
    for (void* e = freeList_; e; e = *static_cast<void**>(e)) free += inBlock(e) ? 1 : 0;
    if (free != elements) {
      link = &b->next;
      continue;
    }
    for (void** e = &freeList_; *e;) {
      if (inBlock(*e))
        *e = *static_cast<void**>(*e);
      else
        e = static_cast<void**>(*e);
    }
    // The counts follow the released elements, so that InUse and the
    // release rule of Free stay right.
    capacity_ -= elements;
    freeCount_ -= elements;
    *link = b->next;
    KV_POOL_UNPOISON(b->memory, b->size);
    std::free(b->memory);
    std::free(b);
  }
}

void KvFactory::TrimAll() {
  for (KvFactory* f = g_poolList; f; f = f->next_) f->Trim();
}

bool KvFactory::SetElementSize(std::uint32_t elementSize) {
  if (InUse() != 0) return false;
  ReleaseAll();
  elementSize_ = RoundToAlign(elementSize);
  LimitBlockCount();
  return true;
}

void KvFactory::SetBlockCount(std::uint32_t elementsPerBlock, bool grow) {
  elementsPerBlock_ = elementsPerBlock;
  grow_ = grow;
  LimitBlockCount();
}

// --- Size classes ------------------------------------------------------------

// The allocator's view of a pool: its fast paths without the switch test,
// which the mode of the size classes already implies.
struct KvPoolAccess {
  static void* Pop(KvFactory& f) { return f.Pop(); }
  static void Push(KvFactory& f, void* e) { f.Push(e); }
  static bool Empty(const KvFactory& f) { return f.freeCount_ == f.capacity_; }
};

namespace {

// The header in front of the caller's bytes. The class table counts 4 bytes
// of it in each element size; it is 16 bytes, so that the caller's bytes stay aligned
// like malloc's, and it also holds a mark that tells a live block from a freed
// or foreign one. While an element is free, its first 8 bytes are the pool's
// free-list link.
struct Header {
  void* link;
  std::uint32_t mark;
  std::uint32_t cls;
};
static_assert(sizeof(Header) == KV_POOL_ALIGN);

constexpr std::uint32_t kLive = 0x4B56504Cu;  // "KVPL"
constexpr std::uint32_t kDead = 0x4B564644u;  // "KVFD"
constexpr std::size_t kMaxClassRequest = 8192 - 4;

enum class Mode : unsigned char { Unselected, Plain, Classes, Destroyed };
Mode g_mode = Mode::Unselected;
KvFactory* g_classes = nullptr;
bool g_exitBegun = false;

// Element size of class i in the class table (a 4-byte header included).
std::size_t ClassBytes(unsigned cls) { return cls <= 30 ? 8 + 4 * std::size_t(cls) : 128 + 64 * std::size_t(cls - 30); }

void* HeapBlock(std::size_t n) {
  if (n > SIZE_MAX - sizeof(Header)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(n + sizeof(Header)));
  if (!h) return nullptr;
  *h = Header{nullptr, kLive, KV_POOL_HEAP};
  return h + 1;
}

void BuildClasses() {
  auto* table = static_cast<KvFactory*>(std::malloc(sizeof(KvFactory) * KV_POOL_CLASSES));
  if (!table) {
    g_mode = Mode::Destroyed;  // headers, heap only
    return;
  }
  for (unsigned i = 0; i < KV_POOL_CLASSES; ++i) {
    auto size = static_cast<std::uint32_t>(sizeof(Header) + KvPoolClassCapacity(i));
    new (&table[i]) KvFactory(size, 131072 / size, true);
  }
  g_classes = table;
  g_mode = Mode::Classes;
  std::atexit(KvPoolExitHandler);
}

void Select() {
  const KvPoolSwitchState& s = KvPoolSwitches();
  if (s.classesOn && s.poolsOn)
    BuildClasses();
  else
    g_mode = Mode::Plain;
}

bool AllClassesEmpty() {
  for (unsigned i = 0; i < KV_POOL_CLASSES; ++i)
    if (!KvPoolAccess::Empty(g_classes[i])) return false;
  return true;
}

void DestroyClasses() {
  g_mode = Mode::Destroyed;
  for (unsigned i = 0; i < KV_POOL_CLASSES; ++i) g_classes[i].~KvFactory();
  std::free(g_classes);
  g_classes = nullptr;
}

Header* HeaderOf(void* p) {
  Header* h = static_cast<Header*>(p) - 1;
  if (h->mark != kLive || (h->cls > KV_POOL_HEAP) || (h->cls < KV_POOL_HEAP && g_mode != Mode::Classes))
    KvFatal("KvPoolFree : INVALID BLOCK %p", p);
  return h;
}

}  // namespace

unsigned KvPoolClassOf(std::size_t n) {
  if (n > kMaxClassRequest) return KV_POOL_HEAP;
  std::size_t b = n + 4;
  if (b <= 7) return 0;
  if (b <= 128) return static_cast<unsigned>((((n + 7) & ~std::size_t(3)) - 5) / 4);
  return static_cast<unsigned>(30 + (((n + 67) & ~std::size_t(63)) - 65) / 64);
}

std::size_t KvPoolClassCapacity(unsigned cls) {
  std::size_t payload = ClassBytes(cls) - 4;
  return (payload + KV_POOL_ALIGN - 1) & ~(KV_POOL_ALIGN - 1);
}

void* KvPoolAlloc(std::size_t n) {
  if (g_mode == Mode::Classes) [[likely]] {
    unsigned cls = KvPoolClassOf(n);
    if (cls == KV_POOL_HEAP) return HeapBlock(n);
    auto* h = static_cast<Header*>(KvPoolAccess::Pop(g_classes[cls]));
    h->mark = kLive;
    h->cls = cls;
    return h + 1;
  }
  switch (g_mode) {
    case Mode::Unselected:
      return KvSelectAllocator(n);
    case Mode::Plain:
      return std::malloc(n ? n : 1);
    default:
      return HeapBlock(n);
  }
}

void* KvSelectAllocator(std::size_t n) {
  if (g_mode == Mode::Unselected) Select();
  return KvPoolAlloc(n);
}

void KvPoolFree(void* p) {
  if (!p) return;
  if (g_mode == Mode::Plain) {
    std::free(p);
    return;
  }
  Header* h = HeaderOf(p);
  h->mark = kDead;
  if (h->cls == KV_POOL_HEAP) {
    std::free(h);
    return;
  }
  KvPoolAccess::Push(g_classes[h->cls], h);
  if (g_exitBegun && AllClassesEmpty()) DestroyClasses();
}

void* KvPoolRealloc(void* p, std::size_t n) {
  if (!p) return KvPoolAlloc(n);
  if (g_mode == Mode::Plain) return std::realloc(p, n ? n : 1);
  Header* h = HeaderOf(p);
  if (h->cls == KV_POOL_HEAP) {
    if (n > SIZE_MAX - sizeof(Header)) return nullptr;
    auto* moved = static_cast<Header*>(std::realloc(h, n + sizeof(Header)));
    return moved ? moved + 1 : nullptr;
  }
  std::size_t held = KvPoolClassCapacity(h->cls);
  if (n <= held && KvPoolClassOf(n) <= h->cls) return p;
  void* q = KvPoolAlloc(n);
  if (!q) return nullptr;
  std::memcpy(q, p, held);
  KvPoolFree(p);
  return q;
}

void KvTrimPools() {
  if (g_mode != Mode::Classes) return;
  for (unsigned i = 0; i < KV_POOL_CLASSES; ++i) g_classes[i].Trim();
}

int KvPoolHeaderOf(const void* p) {
  if (g_mode == Mode::Plain || g_mode == Mode::Unselected) return -1;
  return static_cast<int>((static_cast<const Header*>(p) - 1)->cls);
}

const KvFactory* KvPoolClass(unsigned cls) {
  return g_mode == Mode::Classes && cls < KV_POOL_CLASSES ? &g_classes[cls] : nullptr;
}

bool KvPoolClassesBuilt() {
  if (g_mode == Mode::Unselected) Select();
  return g_mode == Mode::Classes;
}

void KvPoolExitHandler() {
  if (g_mode != Mode::Classes) return;
  g_exitBegun = true;
  if (AllClassesEmpty()) DestroyClasses();
}
