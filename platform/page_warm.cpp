#include "platform/page_warm.h"

#include <cstdint>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>
#endif

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_POPULATE_WRITE)

void PageWarmer::start(void* memory, size_t bytes) {
  finish();
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(memory);
  if (!memory || page == 0 || bytes < page) return;
  // Whole pages of the block only: a page it shares with a neighbour is no part of it.
  const uintptr_t first = (begin + page - 1) / page * page;
  const uintptr_t end = (begin + bytes) / page * page;
  if (end <= first) return;
  // The kernel populates the pages for writing without changing their bytes; an old
  // kernel that does not know the request answers EINVAL and the first write does it.
  worker_ = new std::thread([first, end] {
    // Behind the start's own work: it is only worth doing on a core that has time.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  });
}

void PageWarmer::finish() {
  auto* worker = static_cast<std::thread*>(worker_);
  worker_ = nullptr;
  if (!worker) return;
  worker->join();
  delete worker;
}

#else

void PageWarmer::start(void*, size_t) {}
void PageWarmer::finish() { worker_ = nullptr; }

#endif
