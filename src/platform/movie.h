// Movies bound to graphs: an Ogg Theora stream (with its Vorbis sound, played
// through the mixer) decoded frame by frame into the pixels of a graph. Every
// operation on a graph that holds no movie returns -1.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens a movie held in memory (the bytes are copied) and makes the graph
// its frames are drawn into. Graph handle, or -1 when the bytes are no
// movie this player decodes.
int Movie_Graph_Open(const void* bytes, std::size_t size);
// Play type 1 plays once from the current position. 0, or -1 for no movie.
int Movie_Graph_Play(int graph, int play_type = 1, int unused = 0);
int Movie_Graph_Pause(int graph, int unused = 0);
int Movie_Graph_Seek(int graph, int milliseconds);
// Position in milliseconds.
int Movie_Graph_Tell(int graph);
// 1 while playing, 0 paused or at the end, -1 for no movie.
int Movie_Graph_Get_State(int graph);
int Movie_Graph_Set_Speed(int graph, double rate);
// Volume 0..10000 (clamped).
int Movie_Graph_Set_Volume(int graph, int volume);
int Movie_Graph_Get_Frame_Count(int graph);
// Microseconds per frame.
int64_t Movie_Graph_Get_Frame_Time(int graph);
// Decodes the frames that are due: called once per frame by the window
// service with the time that passed, in microseconds.
void Movie_Advance_All(int64_t elapsed_us);
// Forgets a movie whose graph was deleted.
void Movie_Graph_Close(int graph);
