// The program's icon and identity for its windows: the icon is drawn from the same artwork
// as the desktop icons, the identity is the desktop entry's name.
#pragma once

// Straight (not premultiplied) RGBA bytes, row after row, WINDOW_ICON_SIZE square.
extern const int WINDOW_ICON_SIZE;
extern const unsigned char WINDOW_ICON_RGBA[];

// Gives the SDL window behind `sdl_window` the icon; false when the platform refused.
bool set_window_icon(void* sdl_window);

// The desktop entry's name without ".desktop" (the X11 window class, the Wayland app id).
extern const char* const APP_ID;

// Tells SDL the program's name, version and APP_ID; call before SDL creates any window.
void set_app_identity();
