/*
 * Keeps sparks and explosions in two linked lists that other play code fills. Sparks move in one
 * pass and are plotted in another, so the background can be restored in between. Explosions
 * advance while being drawn, so a second draw in a frame would double their speed.
 */
#include "game/particles.h"

#include <cstddef>

#include "game/screens/refresh.h"
#include "platform/surface.h"

void add_particle(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t colour, int32_t gravity) {
  if (x <= 20 || x > 618 || y < 1 || y > 478) return;
  Particle* p = list_append(particle_list);
  p->x = x;
  p->y = y;
  p->dx = dx;
  p->dy = dy;
  p->colour = colour;
  p->gravity = gravity;
}

void update_particles() {
  list_pass(particle_list, [](Particle* p) {
    p->x += p->dx;
    p->y += p->dy;
    if (p->gravity == 1) {
      ++p->gravity_tick;
      if (p->gravity_tick > 5) {
        ++p->dy;
        p->gravity_tick = 0;
      }
    }
    if (p->x < 20 || p->x > 618 || p->y < 0 || p->y > 478) {
      // The particle is freed here, so the visit must end before the ageing below touches it.
      list_remove_current(particle_list);
      return;
    }
    ++p->age_tick;
    // A colour lasts five updates and the seventh step removes the spark, so it lives at most 35
    // updates; one added with colour 16 shows 16 to 22.
    if (p->age_tick > 4) {
      p->age_tick = 0;
      ++p->colour;
      ++p->age;
      if (p->age > 6) list_remove_current(particle_list);
    }
  });
}

void draw_particles() {
  Surface* surface = draw_surface();
  for (Particle* p = particle_list.head().get(); p != nullptr; p = p->next) {
    // The pass keeps particles on the 640 x 480 screen; a smaller surface is not
    // written outside its pixels.
    if (surface != nullptr && surface->pixels != nullptr && p->x >= 0 && p->y >= 0 &&
        p->x + 2 <= surface->width && p->y + 2 <= surface->height) {
      const uint8_t value = static_cast<uint8_t>(p->colour & 0xFF);
      const size_t pitch = static_cast<size_t>(surface->pitch);
      uint8_t* row = surface->pixels + static_cast<size_t>(p->y) * pitch + static_cast<size_t>(p->x);
      row[0] = value;
      row[1] = value;
      row[pitch] = value;
      row[pitch + 1] = value;
    }
    mark_changed(p->x, p->y, p->x + 2, p->y + 2);
  }
}

void add_explosion(int32_t x, int32_t y) {
  Explosion* e = list_append(explosion_list);
  e->x = x - 24;
  e->y = y - 23;
  if (x - 24 < 0) {
    e->x = 0;
  } else if (x + 20 > 639) {
    // 595 is what x = 619 gives, so anything further right stays at that position.
    e->x = 595;
  }
  if (y - 23 < 0) {
    e->y = 0;
  } else if (y + 20 > 479) {
    e->y = 436;
  }
}

void draw_explosions() {
  list_pass(explosion_list, [](Explosion* e) {
    draw_sprite(EXPLOSION_FIRST_FRAME + e->step, e->x, e->y);
    ++e->step;
    // Checked after drawing, so step 21, frame 166, is still shown.
    if (e->step > 21) list_remove_current(explosion_list);
  });
}
