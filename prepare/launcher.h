// Launcher commands ("--identify", "--prepare") for an outside launcher.
#pragma once

// -1 when the command line holds no launcher command; otherwise the command's exit code.
int run_launcher_command(int argc, char** argv);
// The launcher's data folder, or nullptr when it gives none.
const char* launcher_data_folder();
