// CRT filter and side decorations of the presented picture.
#pragma once

void set_side_style(int style);
void set_crt_filter(int on);
