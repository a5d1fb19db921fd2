// The host message loop that drives the game.
#pragma once

// Runs until the game's window is destroyed; the result is the process exit code.
int main_loop();
