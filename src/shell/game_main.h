// Entry point of the player: start-up, the scene dispatch and shutdown.
#pragma once

// Runs the player with the program's arguments; returns the exit code.
int Game_Main(int argc, char** argv);
