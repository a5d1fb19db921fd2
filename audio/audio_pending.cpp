// Stand-ins for audio parts not built yet (the music player now has its own files).
#include "audio/music.h"
