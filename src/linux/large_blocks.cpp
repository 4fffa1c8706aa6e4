// Large blocks of memory (a listing of a long history is tens of megabytes, and its answer is
// copied a few times on its way to the page) are backed by huge pages where the system gives
// them on request: the first touch of such a block then takes one page fault for every 2 MB
// instead of one for every 4 KB. Where faults are dear (in a virtual machine, say) that was
// most of what a listing cost. Smaller blocks come from memory malloc holds already.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kLargeBlock = 4 * kHugePage;

// The whole huge pages inside the block; its ends share their pages with other blocks.
void ask_for_huge_pages(void* block, std::size_t size) {
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

// Every other form of new (arrays, nothrow) comes here; delete stays the standard one, which
// frees what malloc gave.
void* operator new(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size != 0 ? size : 1)) {
      if (size >= kLargeBlock) ask_for_huge_pages(block, size);
      return block;
    }
    // As the standard form does: a new-handler may free memory for another try, or give up.
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
