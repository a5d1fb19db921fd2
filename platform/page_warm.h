// Memory the system hands over page by page as it is first written (a new window
// surface: about 4.9 MB at 1280 x 960) costs whoever writes it first several
// milliseconds. A worker can have the system make the pages ready beforehand; that
// changes no byte of the memory, so nothing waits for it but the memory's release.
#pragma once

#include <cstddef>

class PageWarmer {
 public:
  PageWarmer() = default;
  ~PageWarmer() { finish(); }
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // Starts making the whole pages of [memory, memory + bytes) ready on a worker (after
  // finishing an earlier start). Where the system cannot do it in place (not Linux, or
  // no threads), nothing is done: the first write takes the pages in as before.
  void start(void* memory, size_t bytes);
  // Waits for the worker: before the memory is released or resized.
  void finish();

 private:
  void* worker_ = nullptr;  // the std::thread, where there is one
};
