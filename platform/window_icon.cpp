#include "platform/window_icon.h"

#include <SDL3/SDL.h>

bool set_window_icon(void* sdl_window) {
  if (!sdl_window) return false;
  // The surface only borrows the pixels; SDL copies them for the window.
  SDL_Surface* icon =
      SDL_CreateSurfaceFrom(WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, SDL_PIXELFORMAT_RGBA32,
                            const_cast<unsigned char*>(WINDOW_ICON_RGBA), WINDOW_ICON_SIZE * 4);
  if (!icon) return false;
  const bool set = SDL_SetWindowIcon(static_cast<SDL_Window*>(sdl_window), icon);
  SDL_DestroySurface(icon);
  return set;
}

const char* const APP_ID = KRV_APP_ID;

void set_app_identity() {
  // The hint as well: the platform layer reads it where the metadata is not consulted.
  SDL_SetHint(SDL_HINT_APP_ID, APP_ID);
  SDL_SetAppMetadata("Korvan RE", KRV_VERSION, APP_ID);
}
