// Window, renderer and presentation of the 8-bit game picture.
#pragma once

// Opens the window, renderer and audio. 0, or -1 on failure.
int init_video(const char* title, int fullscreen);
// Releases the primary surface, the textures, the renderer and the window.
void video_shutdown();
