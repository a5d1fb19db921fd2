#include "game/game_frame.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_loop.h"
#include "audio/game_music.h"
#include "audio/game_sound.h"
#include "frontend/flags.h"
#include "game/assets/board_set.h"
#include "game/assets/high_scores.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/play.h"
#include "game/random.h"
#include "game/screens/credits.h"
#include "game/screens/editor.h"
#include "game/screens/high_score_screen.h"
#include "game/screens/refresh.h"
#include "game/screens/title.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/surface.h"

namespace {

void fade_in() { fade_palette(1, 6, 0, 255, 1); }
void fade_out() { fade_palette(1, 6, 0, 255, 0); }

// The credits' fades run inside their enter and leave, between game frames; every
// round carries the flag overlay along, measured against the palette the fade ends at.
int32_t flag_fade_goal = 0;
void step_flags_in_fade() { flag_overlay_fade_step(flag_fade_goal); }
void carry_flags_in_fades(int32_t goal) {
  flag_fade_goal = goal;
  set_fade_round_hook(step_flags_in_fade);
}

int32_t palette_brightness(const GamePalette& palette) {
  int32_t sum = 0;
  for (uint32_t i = 0; i < GamePalette::ENTRIES; ++i)
    sum += palette.red(i).get() + palette.green(i).get() + palette.blue(i).get();
  return sum;
}

// Title, high scores and (after stopping its sound) credits leave the same way.
void common_leave(int32_t with_visuals) {
  if (with_visuals == 0) return;
  fade_out();
  clear_surface(work_surface_slot.get(), 0);
  clear_surface(primary_surface_slot.get(), 0);
  const Rect whole{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
  blit(back_buffer_slot.get(), &whole, work_surface_slot.get(), &whole, BLIT_WAIT, 0);
  free_sprite_banks();
  sound_free_all();
  song_free();
}

void title_frame() {
  restore_dirty();
  update_title_cursor();
  title_animation_step();
  end_frame();
  rotate_palette_up(48, 63, 1);
  if (mouse_button.get() == 1) {
    mode_change_pending.set(1);
    next_mode.set(MODE_PLAY);
    mouse_button.set(0);
  } else if (mouse_button.get() == 2) {
    mouse_button.set(0);
  }
}

// Waits for the next 1/60-second boundary strictly after the counter's current value.
void wait_for_boundary() {
  const uint64_t f = perf_frequency();
  if (f == 0) {
    delay_ms(17);
    return;
  }
  const uint64_t c60 = perf_counter() * 60u;
  // Rounded up, so the wait never ends a fraction of a tick before the boundary (the
  // next wait would then find the same boundary again and return at once).
  const uint64_t target = (c60 - c60 % f + f + 59u) / 60u;
  for (uint64_t now = perf_counter(); now < target; now = perf_counter()) {
    const uint64_t remaining = target - now;
    if (remaining * 1000u / f > 1) {
      delay_ms(1);
    } else {
      // The last millisecond: a precise wait ends exactly at the boundary (and lets a
      // virtual clock move on).
      delay_ns((remaining * 1000000000u + f - 1) / f);
    }
  }
}

void one_time_setup() {
  Surface* picture = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
  if (!picture) std::exit(1);
  picture_surface.set(picture);
  mode_change_pending.set(0);
  game_mode.set(MODE_CREDITS);
  next_mode.set(MODE_CREDITS);
  // Only the default table is at stake here, but the player should know that the
  // scores to come have no file to go to.
  if (init_high_scores() != 0)
    std::fprintf(stderr, "Korvan: rekor tablosu oluşturulamadı (%s: %s).\n",
                 mem_string(HIGH_SCORE_FILE_NAME_OFFSET), std::strerror(errno));
  read_high_scores();
  read_board_set();
  seed_rand(static_cast<uint32_t>(ticks_ms() % 300u));
  clear_surface(primary_surface_slot.get(), 0);
  black_palette();
  measure_pacing();
  last_frame_ms.set(game_clock_ms());
  enter_mode();
  first_frame_pending.set(0);
  redraw_request.set(0);
}

}  // namespace

uint32_t measure_pacing() {
  const uint32_t t0 = game_clock_ms();
  for (int i = 0; i < PACING_MEASURE_FRAMES; ++i) wait_for_boundary();
  const uint32_t measured = game_clock_ms() - t0;
  vsync_pacing.set(measured > PACING_MEASURE_LIMIT_MS ? 1 : 0);
  if (vsync_pacing.get() == 0 && no_reduced_fallback.get() == 0) reduced_mode.set(1);
  return measured;
}

void game_frame() {
  if (first_frame_pending.get() != 0) one_time_setup();
  if (redraw_request.get() == 1) redraw_request.set(0);
  switch (game_mode.get()) {
    case MODE_TITLE:
      title_frame();
      break;
    case MODE_PLAY:
      play_frame();
      break;
    case MODE_EDITOR:
      editor_frame();
      break;
    case MODE_HIGH_SCORES:
      high_scores_frame();
      break;
    case MODE_CREDITS:
      credits_frame();
      break;
    default:
      break;
  }
  flag_overlay_step(game_mode.get() == MODE_CREDITS && mode_change_pending.get() == 0 ? 1 : 0);
  if (mode_change_pending.get() != 0) {
    leave_mode(1);
    game_mode.set(next_mode.get());
    enter_mode();
    mode_change_pending.set(0);
  }
}

void mode_key(int32_t key) {
  const int32_t code = key & 0xFF;
  switch (game_mode.get()) {
    case MODE_TITLE:
      if (code == VK_F1 && ctrl_down.get() != 0) {
        mode_change_pending.set(1);
        next_mode.set(MODE_EDITOR);
      }
      break;
    case MODE_PLAY:
      play_key(code);
      break;
    case MODE_EDITOR:
      editor_key(code);
      break;
    case MODE_HIGH_SCORES:
      if (name_entry.get() == 1) name_entry_key(code);
      break;
    case MODE_CREDITS:
      mode_change_pending.set(1);
      next_mode.set(MODE_TITLE);
      break;
    default:
      break;
  }
}

void enter_mode() {
  switch (game_mode.get()) {
    case MODE_TITLE:
      title_enter();
      fade_in();
      break;
    case MODE_PLAY:
      play_enter();
      break;
    case MODE_EDITOR:
      editor_enter();
      break;
    case MODE_HIGH_SCORES:
      high_scores_enter();
      fade_in();
      break;
    case MODE_CREDITS:
      credits_enter();
      carry_flags_in_fades(palette_brightness(target_palette));
      fade_in();
      set_fade_round_hook(nullptr);
      break;
    default:
      break;
  }
}

void leave_mode(int32_t with_visuals) {
  switch (game_mode.get()) {
    case MODE_TITLE:
    case MODE_HIGH_SCORES:
      common_leave(with_visuals);
      break;
    case MODE_PLAY:
      play_leave(with_visuals);
      break;
    case MODE_EDITOR:
      if (with_visuals != 0) {
        fade_out();
        clear_surface(primary_surface_slot.get(), 0);
        free_sprite_banks();
        sound_free_all();
        song_free();
      }
      break;
    case MODE_CREDITS:
      sound_stop(0);
      carry_flags_in_fades(0);
      common_leave(with_visuals);
      set_fade_round_hook(nullptr);
      flag_overlay_step(0);  // faded out: the overlay goes with the screen
      break;
    default:
      break;
  }
}

void draw_mode() {
  switch (game_mode.get()) {
    case MODE_TITLE:
      title_draw();
      break;
    case MODE_PLAY:
      play_draw();
      break;
    case MODE_EDITOR:
      editor_draw();
      break;
    case MODE_HIGH_SCORES:
      high_scores_draw();
      break;
    case MODE_CREDITS:
      credits_draw();
      break;
    default:
      break;
  }
}

void game_shutdown(int32_t with_visuals) {
  if (first_frame_pending.get() != 0) leave_mode(with_visuals);
  destroy_surface(picture_surface.get());
  picture_surface.clear();
}
