/*
 * Checks three decisions by table: whether an OpenGL renderer string names a processor rasteriser,
 * which renderer to choose from the reported facts, and whether vsync suits a refresh rate. Each
 * row of the second test builds one RendererFacts and passes it to both renderer_probe_needed and
 * choose_renderer, so the probe answer and the final choice must agree on the same facts. The
 * strings stand in for a driver's answer, so the tests themselves open no window or OpenGL
 * context.
 */
#include "platform/renderer_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Letter case must not matter, and the bare word LLVM must not count: the radeonsi string contains
// "LLVM 15.0.6" yet expects 0.
TEST(RendererChoice, ProcessorRasterisersAreRecognised) {
  struct Case {
    const char* gl;
    int software;
  } cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", 1},
               {"softpipe", 1},
               {"Software Rasterizer", 1},
               {"Mesa DRI swrast", 1},
               {"LLVMPIPE (LLVM 11)", 1},
               {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0},
               {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", 0},
               {"NVIDIA GeForce GTX 1060/PCIe/SSE2", 0},
               {"", 0},
               {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(software_rasteriser(c.gl), c.software) << (c.gl ? c.gl : "(none)");
}

TEST(RendererChoice, DecisionOverReportedDrivers) {
  const char* all[] = {"opengl", "opengles2", "vulkan", "gpu", "software"};
  const char* no_gl[] = {"vulkan", "software"};
  struct Case {
    const char* forced;
    const char* const* drivers;
    int32_t count;
    const char* gl;
    // Only 0 holds back the probe; -1 is handled like 1.
    int device;
    const char* want;
    // Goes with the chosen name: 1 in the rows that end in "software", 0 in the others.
    int fb_off;
    // Expected 0 when a name is forced or "opengl" is not in the list, even if gl is filled in.
    int probe;
  } cases[] = {
      {nullptr, all, 5, "llvmpipe (LLVM 15.0.6, 256 bits)", 1, "software", 1, 1},
      {nullptr, all, 5, "NVIDIA GeForce GTX 1060/PCIe/SSE2", 1, "opengl", 0, 1},
      {nullptr, all, 5, "NVIDIA GeForce GTX 1060/PCIe/SSE2", -1, "opengl", 0, 1},  // cannot tell: ask
      {nullptr, all, 5, nullptr, 1, "software", 1, 1},  // no OpenGL context could be made
      {nullptr, all, 5, nullptr, 0, "software", 1, 0},  // no device: OpenGL is not started
      {nullptr, no_gl, 2, nullptr, 1, "software", 1, 0},
      {"", all, 5, "softpipe", -1, "software", 1, 1},  // an empty value forces nothing
      {"opengl", all, 5, "llvmpipe", 0, "opengl", 0, 0},
      {"software", all, 5, "NVIDIA GeForce GTX 1060/PCIe/SSE2", 1, "software", 1, 0},
      {"vulkan", all, 5, nullptr, 1, "vulkan", 0, 0},
  };
  for (const Case& c : cases) {
    const RendererFacts facts{c.forced, c.drivers, c.count, c.gl, c.device};
    SCOPED_TRACE(std::string(c.forced ? c.forced : "(not forced)") + " / " + (c.gl ? c.gl : "(no GL)") +
                 " / device " + std::to_string(c.device));
    EXPECT_EQ(renderer_probe_needed(facts), c.probe);
    const RendererChoice choice = choose_renderer(facts);
    EXPECT_STREQ(choice.name, c.want);
    EXPECT_EQ(choice.framebuffer_acceleration_off, c.fb_off);
    EXPECT_NE(choice.reason, nullptr);
  }
}

// Both limits are inclusive, and an unknown rate gives 0 even when the number passed is 60.
TEST(VsyncDecision, OnlyWithinFiftyNineToSixtyOneHertz) {
  struct Case {
    int known;
    float hz;
    int want;
  } cases[] = {{1, 60.0f, 1}, {1, 59.0f, 1},  {1, 61.0f, 1}, {1, 59.94f, 1}, {1, 58.99f, 0}, {1, 61.01f, 0},
               {1, 75.0f, 0}, {1, 144.0f, 0}, {1, 30.0f, 0}, {1, 0.0f, 0},   {0, 60.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(vsync_wanted(c.known, c.hz), c.want) << c.known << " " << c.hz;
}

}  // namespace
