// The full load's steps on the running game: the live objects are reset,
// the databases read again, then the seven parts read at the save cursor.
// The save reader runs them through its hook once the file is known good.
#pragma once

#include <vector>

// Sets the save reader's full-load hook to the steps below (start-up; tests).
void Install_Full_Load();
// Empties the live map's map events and parallel common-event runners; a
// full load does it once the file is known good, before the parts are read.
void Empty_Live_Map_Events();
// The parts of a validated save read into the live game.
void Read_Save_Into_Live_Game();
// Names of the full-load steps as they run, when set (tests); null otherwise.
extern std::vector<const char*>* Full_Load_Trace;
