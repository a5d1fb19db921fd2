// Making a block's pages ready ahead of its first write: every byte stays as it was
// (the window surface may hold a picture already), only whole pages of the block are
// touched, and on Linux the pages are then in memory.
#include "platform/page_warm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

TEST(PageWarmer, LeavesEveryByteAsItWas) {
  // Odd sizes and offsets, a block smaller than a page, and none at all.
  struct Case {
    size_t offset, bytes;
  };
  const Case cases[] = {{0, 1 << 20}, {3, (1 << 20) - 7}, {100, 50}, {0, 0}};
  std::vector<uint8_t> block((1 << 20) + 64);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 131 + 7);
  const std::vector<uint8_t> before = block;
  PageWarmer warmer;
  for (const Case& c : cases) {
    warmer.start(block.data() + c.offset, c.bytes);
    warmer.finish();
    EXPECT_EQ(block, before) << c.offset << "+" << c.bytes;
  }
  warmer.start(nullptr, 4096);
  warmer.finish();
  warmer.finish();  // twice is no error
  // A second start first finishes the one before; the destructor finishes the last.
  warmer.start(block.data(), block.size());
  warmer.start(block.data() + 5, block.size() - 5);
}

#if defined(__linux__)
TEST(PageWarmer, PutsTheBlocksPagesInMemory) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = 256;
  // Shared memory, as the display's window surface is.
  void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(mapped);
  std::vector<unsigned char> resident(pages);
  const auto count_resident = [&] {
    EXPECT_EQ(mincore(mapped, pages * page, resident.data()), 0);
    size_t n = 0;
    for (unsigned char r : resident) n += r & 1;
    return n;
  };
  ASSERT_EQ(count_resident(), 0u);
  // Not the first and last page: the block starts and ends part-way into them.
  PageWarmer warmer;
  warmer.start(bytes + page / 2, (pages - 1) * page);
  warmer.finish();
  const size_t made = count_resident();
  if (made == 0 && madvise(mapped, page, 23) != 0) {
    munmap(mapped, pages * page);
    GTEST_SKIP() << "this kernel cannot populate pages ahead of a write";
  }
  EXPECT_EQ(made, pages - 2);
  EXPECT_EQ(resident[0] & 1, 0);
  EXPECT_EQ(resident[pages - 1] & 1, 0);
  for (size_t i = 0; i < pages * page; ++i) ASSERT_EQ(bytes[i], 0) << i;
  munmap(mapped, pages * page);
}
#endif

}  // namespace
