/*
 * Runs the play mode from loading its pictures, sprites and sounds to freeing them again. Each
 * unpaused frame moves the objects, restores the background, draws, and only then settles queued
 * hits, a finished board and the end of a serve. Losing a life or finishing a board raises
 * serve_over; end_serve, called late in the frame, then fades out, empties the lists and either
 * starts the next serve or asks for the high scores. play_draw composes the whole screen on the
 * work surface before copying it to the visible one.
 */
#include "game/play.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/main_loop.h"
#include "audio/game_music.h"
#include "audio/game_sound.h"
#include "frontend/continue_save.h"
#include "frontend/translation_lookup.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"
#include "game/bricks.h"
#include "game/game_frame.h"
#include "game/items.h"
#include "game/random.h"
#include "game/screens/refresh.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/surface.h"

namespace {

struct EffectFile {
  int32_t slot;
  uint32_t name;
};

// Sound slot and the data-image offset of its file name; slots 6 and 23 ... 29 stay
// empty.
constexpr EffectFile PLAY_EFFECTS[] = {
    {0, 5600},  {1, 5588},  {2, 5576},  {3, 5560},  {4, 5544},  {5, 5532},  {7, 5516},
    {8, 5504},  {9, 5488},  {10, 5476}, {11, 5460}, {12, 5448}, {13, 5436}, {14, 5420},
    {15, 5404}, {16, 5388}, {17, 5376}, {18, 5364}, {19, 5352}, {20, 5336}, {21, 5324},
    {22, 5308}, {30, 5296}, {31, 5280}, {32, 5264},
};

constexpr int32_t KEY_P = 80;
constexpr int32_t KEY_F1 = 112;
constexpr int32_t KEY_F2 = 113;
constexpr int32_t KEY_F3 = 114;
constexpr int32_t KEY_F4 = 115;
constexpr int32_t KEY_F5 = 116;
constexpr int32_t KEY_F6 = 117;
constexpr int32_t KEY_F12 = 123;

constexpr int32_t PALETTE_CYCLE_FIRST = 224;
constexpr int32_t PALETTE_CYCLE_LAST = 231;
constexpr int32_t LIFE_ICON_FRAME = 31;

Surface* work() { return work_surface_slot.get(); }

void copy_picture_rect(const Rect& r) { blit_fast(work(), r.left, r.top, picture_surface.get(), &r, 0); }

void request_high_scores() {
  next_mode.set(MODE_HIGH_SCORES);
  mode_change_pending.set(1);
}

void rotate_play_palette() {
  rotate_palette_down(PALETTE_CYCLE_FIRST, PALETTE_CYCLE_LAST, 1);
  palette_cycle_ms.set(game_clock_ms());
}

// Steps 1 to 8 of a serve start; step 2 redraws the screen.
void serve_steps() {
  bricks_left.set(count_bricks());
  play_draw();
  load_picture_palette(mem_string(PLAY_PICTURE_NAME));
  fade_palette(1, 6, 0, 255, 1);
  catch_on.set(0);
  laser_on.set(0);
  slow_request.set(0);
  fast_request.set(0);
  alt_ball_request.set(0);
  split_request.set(0);
  through_on.set(0);
  fire_request.set(0);
  bricks_descend.set(0);
  last_brick_deadline.set(0);
  sound_stop(FX_HUM);
  bolt_y.set(2);
  paddle_x.set(mouse_x.get() - paddle_width.get() / 2);
  bolt_frames.set(0);
  glue_next_ms.set(0);
  glue_frame.set(0);
  glue_width_seen.set(0);
  paddle_y.set(PADDLE_TOP);
  paddle_drawn_x.set(0);
  paddle_drawn_y.set(0);
  paddle_base_frame.set(PADDLE_STEP_FRAME);
  ball_count.set(0);
  paddle_width.set(frame_width(PADDLE_STEP_FRAME));
  item_count.set(0);
  palette_cycle_ms.set(0);
  launch_request.set(0);
  bullet_count.set(0);
  // The ball belongs on the paddle, so the paddle's place and width are settled first, and
  // ball_count is zeroed before it joins. Being held, it waits there for a release.
  Ball* ball = new_ball();
  ball->held = 1;
  level_cleared.set(0);
  serve_over.set(0);
}

void pause_redraw() {
  // After an ended serve end_serve has already faded the screen out, so a second fade is skipped.
  if (serve_over.get() == 0) fade_palette(1, 10, 0, 255, 0);
  play_draw();
  fade_palette(1, 10, 0, 255, 1);
}

}  // namespace

[[noreturn]] void play_out_of_memory() {
  std::fprintf(stderr, "Korvan: out of memory for a play object\n");
  std::exit(1);
}

void play_enter() {
  clear_surface(picture_surface.get(), 0);
  load_picture(picture_surface.get(), mem_string(PLAY_PICTURE_NAME), PALETTE_TO_TARGET, 0, 0);
  load_sprite_bank(0, mem_string(PLAY_BANK_NAME));
  select_bank(0);
  load_sprite_bank(1, mem_string(FONT_BANK_NAME));
  select_font_bank(1);
  clear_surface(work(), 0);
  load_picture(work(), mem_string(BOLT_PICTURE_NAME), PALETTE_NOT_READ, 0, 0);
  select_bank(2);
  // The bolt is cut from the work surface; made the target here so the cut does not
  // depend on what the screen before left behind.
  set_draw_target(work());
  cut_sprite_frame(1, 0, 0, 159, 479);
  // start_serve measures the paddle in the current bank, so bank 0 has to be selected again.
  select_bank(0);
  for (const EffectFile& effect : PLAY_EFFECTS) sound_load(effect.slot, mem_string(effect.name));
  paused.set(0);
  hud_score_shown.set(HUD_FORCE_REDRAW);
  score.set(0);
  lives.set(3);
  paddle_anim.set(0);
  paddle_anim_ms.set(0);
  level.set(0);
  // Follows the defaults so that they cannot overwrite what it sets, and precedes load_board so
  // that a changed level takes effect.
  continue_apply();
  load_board();
  start_serve();
  clear_refresh_lists();
  set_restore_source(work());
  set_draw_surface(back_buffer_slot.get());
}

void start_serve() { serve_steps(); }

void play_frame() {
  if (paused.get() == 1) {
    if (clock_outside(palette_cycle_ms.get(), 32)) rotate_play_palette();
    return;
  }
  ball_held.set(0);
  update_hud();
  update_paddle();
  update_balls();
  update_shots();
  update_items();
  update_particles();
  // All moves are done and nothing is drawn yet: restoring later would wipe out fresh images.
  restore_dirty();
  paddle_drawn_x.set(paddle_x.get());
  paddle_drawn_y.set(paddle_y.get());
  update_brick_animations();
  draw_shots();
  draw_explosions();
  draw_paddle();
  draw_balls();
  draw_items();
  draw_particles();
  if (bricks_left.get() == 1) {
    last_brick_step();
  } else if (bricks_left.get() > 1 && last_brick_deadline.get() != 0) {
    // More than one brick is on the board again, so the deadline for the last one is dropped with
    // its hum.
    last_brick_deadline.set(0);
    sound_stop(FX_HUM);
  }
  draw_bolt();
  end_frame();
  if (clock_outside(palette_cycle_ms.get(), 20)) rotate_play_palette();
  run_hit_queue();
  // A flag rather than a direct call, so several explosions in one frame make one sound, picked
  // from slots 30 to 32.
  if (explosion_sound_request.get() == 1) {
    restart_effect(FX_EXPLOSION + rand_below(3));
    explosion_sound_request.set(0);
  }
  apply_ball_requests();
  // The last explosions and brick animations play out before the board counts as finished.
  // end_serve comes next so that it acts on serve_over in the same frame.
  if (bricks_left.get() <= 0 && list_empty(brick_anim_list) && list_empty(explosion_list)) level_done();
  end_serve();
  if (mouse_button.get() == 1) {
    // Raised after this frame's updates, so the next frame sees it; without a further click it
    // drops at the end of that frame.
    launch_request.set(1);
    if (laser_on.get() == 1 && bullet_count.get() < SHOT_LIMIT) fire_lasers();
    mouse_button.set(0);
  } else {
    launch_request.set(0);
    if (mouse_button.get() == 2) mouse_button.set(0);
  }
}

void level_done() {
  serve_over.set(1);
  level_cleared.set(1);
  level.set(level.get() + 1);
  if (level.get() >= BOARD_COUNT) {
    request_high_scores();
  } else {
    load_board();
  }
  // A board without bricks cannot be played: the game ends.
  if (count_bricks() <= 0) {
    lives.set(0);
    request_high_scores();
  }
}

void lose_life() {
  // update_hud compares only the score, so a change in lives needs the forced value to be drawn.
  hud_score_shown.set(HUD_FORCE_REDRAW);
  lives.set(lives.get() - 1);
  restart_effect_at(FX_LIFE_LOST, paddle_x.get());
  pad_rumble_lost_ball();
  serve_over.set(1);
}

void end_serve() {
  if (serve_over.get() != 1) return;
  if (level_cleared.get() == 0) {
    for (uint32_t i = 0; i < GamePalette::ENTRIES; ++i) {
      // A lost serve turns grey first: 200, 100 and 30 average to 110 in all three channels.
      const int32_t grey =
          (target_palette.red(i).get() + target_palette.green(i).get() + target_palette.blue(i).get()) / 3;
      target_palette.red(i).set(static_cast<uint8_t>(grey));
      target_palette.green(i).set(static_cast<uint8_t>(grey));
      target_palette.blue(i).set(static_cast<uint8_t>(grey));
    }
    fade_palette(1, 3, 0, 255, 1);
  }
  fade_palette(1, 6, 0, 255, 0);
  clear_surface(work(), 0);
  clear_surface(primary_surface_slot.get(), 0);
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) explode_marks.set(i, 0);
  free_play_lists();
  clear_refresh_lists();
  // serve_over stays 1 on this way out, which keeps play_leave from fading a second time.
  if (next_mode.get() == MODE_HIGH_SCORES) return;
  if (lives.get() < 1) {
    frame_wait(30);
    request_high_scores();
    return;
  }
  serve_steps();
}

void play_key(int32_t key) {
  const int32_t code = key & 0xFF;
  // Any key resumes. The flag is cleared before the redraw because play_draw adds the pause text
  // while it is 1.
  if (paused.get() == 1) {
    paused.set(0);
    pause_redraw();
    return;
  }
  const bool ctrl = ctrl_down.get() != 0;
  switch (code) {
    case KEY_P:
      paused.set(1);
      pause_redraw();
      break;
    case KEY_F1:
      if (ctrl) {
        catch_on.set(0);
        laser_on.set(0);
        paddle_width.set(frame_width(PADDLE_STEP_FRAME));
      }
      break;
    case KEY_F2:
      if (ctrl) catch_on.set(1);
      break;
    case KEY_F3:
      if (ctrl) laser_on.set(1);
      break;
    case KEY_F4:
      if (ctrl) paddle_width.set(2 * frame_width(PADDLE_STEP_FRAME));
      break;
    case KEY_F5: {
      const int32_t r = rand_below(6);
      song_free();
      song_select(mem_string(SONG_NAMES[r]), 1);
      break;
    }
    case KEY_F6:
      song_free();
      break;
    case KEY_F12:
      pan_gain.set(pan_flip.get() * pan_gain.get());
      break;
    default:
      break;
  }
}

void draw_hud() {
  char text[NUMBER_TEXT_CAPACITY];
  format_number(static_cast<uint32_t>(score.get()), text);
  int32_t n = 0;
  while (text[n] != '\0') ++n;
  // The area allows 35 pixels per digit: three digits clear x from 20 to 125.
  const Rect score_rect{20, 0, 20 + 35 * n, 32};
  copy_picture_rect(score_rect);
  set_draw_target(work());
  draw_text(30, 31, n, text);
  mark_all(score_rect.left, score_rect.top, score_rect.right, score_rect.bottom);
  // Reaches past the leftmost icon so that a lost one is wiped: with 3 lives, icons stand at 598
  // and 576 and the area starts at 532, covering the former one at 554.
  const Rect lives_rect{598 - 22 * std::min(lives.get(), 10), 0, 620, 16};
  copy_picture_rect(lives_rect);
  if (lives.get() > 20) lives.set(20);
  // The ball in play counts as a life but has no icon. Icon 11 starts a second row, back at 598
  // and 8 pixels lower.
  for (int32_t i = 1; i <= lives.get() - 1; ++i) {
    if (i <= 10) {
      draw_frame(LIFE_ICON_FRAME, 598 - 22 * (i - 1), 2);
    } else {
      draw_frame(LIFE_ICON_FRAME, 598 - 22 * (i - 11), 10);
    }
  }
  mark_all(lives_rect.left, lives_rect.top, lives_rect.right, lives_rect.bottom);
}

void update_hud() {
  if (score.get() == hud_score_shown.get()) return;
  // The unsigned comparison also catches a negative score, so both cases restart at 0.
  if (static_cast<uint32_t>(score.get()) > 999999999u) score.set(0);
  draw_hud();
  hud_score_shown.set(score.get());
}

void play_draw() {
  Surface* primary = primary_surface_slot.get();
  clear_surface(primary, 0);
  clear_surface(work(), 0);
  copy_whole_screen(work(), picture_surface.get());
  draw_hud();
  draw_bricks(0);
  if (paused.get() == 1) {
    const uint32_t address = offset_to_game_address(PAUSE_TEXT);
    draw_text_centred(320, 240, translated_length(address, PAUSE_TEXT_LENGTH), translated_text(address));
  }
  copy_whole_screen(primary, work());
  if (wants_back_buffer.get() > 0) copy_whole_screen(back_buffer_slot.get(), work());
}

void play_leave(int32_t with_visuals) {
  // Without visuals only the lists are freed; sounds, sprite banks and song stay loaded.
  if (with_visuals != 0) {
    if (serve_over.get() == 0) fade_palette(1, 6, 0, 255, 0);
    clear_surface(work(), 0);
    clear_surface(primary_surface_slot.get(), 0);
    sound_free_all();
    free_sprite_banks();
    song_free();
  }
  free_play_lists();
}

void free_play_lists() {
  free_item_lists();  // laser shots and falling items
  // list_clear also empties the slots, so when play_leave follows a finished game, its second call
  // finds nothing to free twice.
  list_clear(ball_list);
  free_brick_lists();  // animations, queued hits, explosive cells
  list_clear(particle_list);
  list_clear(ball_copy_list);
  list_clear(explosion_list);
}
