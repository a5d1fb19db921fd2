#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/input.h"

// A control pressed and let go: `down` holds its press alone and `up` its release, each
// with the key and button the press gave; EVENT_NONE: the control gives nothing.
inline void expect_press_and_release(const std::vector<InputEvent>& down, const std::vector<InputEvent>& up,
                                     int32_t kind, int32_t key, int32_t button) {
  if (kind == EVENT_NONE) {
    EXPECT_TRUE(down.empty());
    EXPECT_TRUE(up.empty());
    return;
  }
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].kind, kind);
  EXPECT_EQ(down[0].key, key);
  EXPECT_EQ(down[0].button, button);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].kind, kind == EVENT_KEY_DOWN ? EVENT_KEY_UP : EVENT_BUTTON_UP);
  EXPECT_EQ(up[0].key, key);
  EXPECT_EQ(up[0].button, button);
}
