// The page's own presentation of the composed frame on its canvas (set_frame_sink).
#pragma once

#include <cstdint>

void canvas_frame_sink(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t x,
                       int32_t y, int32_t w, int32_t h);
