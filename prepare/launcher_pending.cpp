// Launcher commands are not built yet: a normal run follows every command line.
#include "prepare/launcher.h"

int run_launcher_command(int, char**) { return -1; }
const char* launcher_data_folder() { return nullptr; }
