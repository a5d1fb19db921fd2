// Stand-ins until presentation exists.
#include "platform/crt.h"
#include "platform/video.h"

int init_video(const char*, int) { return -1; }
void video_shutdown() {}
void set_side_style(int) {}
void set_crt_filter(int) {}
