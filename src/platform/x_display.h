// The faults of the X display the window library runs on, caught in Xlib
// (the libX11 that the window library loads) rather than left to Xlib's
// own handlers, which end the process by exit(): through the destructors
// of the program's objects, past its shutdown.
#pragma once

struct SDL_Window;

// Takes over Xlib's two handlers, once the window library may run on X (a
// display is named and no other driver was asked for), before it starts,
// so that its own handler wraps ours and the one it puts back at its end is
// ours; and again once it runs there. From then on:
//  - the connection lost (the server ended, the desktop cut the player off)
//    calls `lost`, which must not return into Xlib (on the display's
//    thread: the window library's calls that met it);
//  - a request the server refused (a window title or a clipboard text
//    longer than it takes, a request on a window another client destroyed)
//    fails alone: the first one is noted on standard error, and the player
//    goes on without what it asked for; one that says the watched window
//    (the game's own, X_Display_Watch_Window) is gone is taken as the
//    window's close (Process_End_Closed), so that the player ends through
//    its shutdown.
// A copy of the player that the window library forks for a box has Xlib's
// handlers and a connection of its own: a fault there ends the copy at once
// (status 1), without the destructors of the player's objects.
void X_Display_Catch_Faults(void (*lost)());
// The window whose loss is a close of the game: the game's window once it
// opened on X, null as it goes.
void X_Display_Watch_Window(SDL_Window* window);
