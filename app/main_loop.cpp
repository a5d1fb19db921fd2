// Stand-in until the message loop exists: ends the run at once.
#include "app/main_loop.h"

int main_loop() { return 0; }
