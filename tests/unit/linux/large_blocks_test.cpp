/*
 * Tests the program's memory allocation for large blocks: huge pages requested from 8 MiB upwards,
 * contents kept when a string grows, and the new-handler asked on failure. The first test reads
 * the mapping's flags from /proc/self/smaps, so it needs Linux.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

namespace {

// The kernel's flags ("VmFlags") of the mapping that holds `address`, from /proc/self/smaps.
std::string flags_of_mapping_at(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream range(line);
    // Only a mapping's header line has the form start-end in hexadecimal. Other lines can begin
    // with a hex digit too, as AnonHugePages does, so the dash is checked.
    if (range >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line;
    }
  }
  return "no mapping holds the address";
}

// A whole huge page inside the block.
const char* huge_page_inside(const char* block) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  // Moves to the next 2 MiB boundary, a full 2 MiB if the block is already aligned. A block 16
  // bytes past a boundary moves on by 2 MiB less 16.
  return block + (kHugePage - reinterpret_cast<std::uintptr_t>(block) % kHugePage);
}

TEST(LargeBlocks, AreBackedByHugePagesOnRequest) {
  struct Case {
    const char* name;
    std::size_t bytes;
    bool huge;
  };
  const Case cases[] = {
      {"a listing's answer", 48u << 20, true},
      {"the smallest large block", 8u << 20, true},
      {"a block just under it", (8u << 20) - 1, false},
  };
  for (const auto& c : cases) {
    const auto block = std::make_unique_for_overwrite<char[]>(c.bytes);
    const std::string flags = flags_of_mapping_at(huge_page_inside(block.get()));
    // The hg flag shows that huge pages were advised for the mapping, not that the kernel has
    // supplied any.
    EXPECT_EQ(flags.find(" hg") != std::string::npos, c.huge) << c.name << ": " << flags;
  }
}

TEST(LargeBlocks, HoldWhatIsWrittenAcrossTheirWholeLength) {
  std::string text(24u << 20, 'q');
  text.back() = 'z';
  // Growing by one character may move the text to a new block, so the checks look at both ends of
  // the old contents.
  text.append("!");
  EXPECT_EQ(text.size(), (24u << 20) + 1);
  EXPECT_EQ(text.front(), 'q');
  EXPECT_EQ(text[text.size() - 2], 'z');
  EXPECT_EQ(text.back(), '!');
}

// A new-handler is how a program frees memory for a request that failed; it must be asked.
int handler_calls = 0;

void give_up_after_one_try() {
  ++handler_calls;
  // operator new repeats the request after each handler call, so a handler that stayed installed
  // would be called without end. Removing itself makes the second failure throw.
  std::set_new_handler(nullptr);
}

TEST(LargeBlocks, AFailedRequestAsksTheNewHandlerBeforeItThrows) {
  // volatile hides the size from the compiler, which could otherwise judge or remove the
  // allocation.
  volatile std::size_t more_than_any_machine_has = std::size_t{1} << 62;
  handler_calls = 0;
  std::set_new_handler(give_up_after_one_try);
  EXPECT_THROW(::operator delete(::operator new(more_than_any_machine_has)), std::bad_alloc);
  std::set_new_handler(nullptr);
  EXPECT_EQ(handler_calls, 1);
}

}  // namespace
