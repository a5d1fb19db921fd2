// The program's icon for its windows, drawn from the same artwork as the desktop icons.
#pragma once

// Straight (not premultiplied) RGBA bytes, row after row, WINDOW_ICON_SIZE square.
extern const int WINDOW_ICON_SIZE;
extern const unsigned char WINDOW_ICON_RGBA[];

// Gives the SDL window behind `sdl_window` the icon; false when the platform refused.
bool set_window_icon(void* sdl_window);
