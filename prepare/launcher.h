// Launcher commands ("--identify", "--prepare") for an outside launcher.
#pragma once

// -1 when the command line holds no launcher command; otherwise the command's exit code.
int run_launcher_command(int argc, char** argv);
// The launcher's data folder, or nullptr when it gives none.
const char* launcher_data_folder();
// Finishes a "--prepare" that was cut short: when the launcher's game folder holds no
// supported KORVAN.EXE, a whole staging or side folder left by that run takes its place.
void recover_game_folder();
