// Movies bound to graphs: any movie file FFmpeg's libraries read (MP4,
// MPEG-1 and MPEG-2, AVI, WMV, Ogg Theora and more) decoded frame by frame
// into the pixels of a graph, its sound played through the mixer. Every
// operation on a graph that holds no movie returns -1.
//
// A movie keeps its file in memory as packets. Its clock runs while it plays,
// moved on by Movie_Advance_All at the speed set; the graph shows the frame
// of the clock's time (frames in between are decoded, not drawn; a jump goes
// by way of the nearest keyframe). The sound track is decoded half a second
// ahead into a pushed stream of the mixer, started at the clock's time on
// play and seek, and started again when it drifts from the picture; at a
// speed other than 1 it is stretched in time at its own pitch. Sizes: the
// picture track's frame size; frame time: its frame rate (30 frames a second
// when the track gives none; 0.1 to 1,000 otherwise). Frames of more than
// 4,096 pixels a side are refused. Tracks of more than two channels are
// mixed down to stereo.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens a movie held in memory (read during the call; the movie keeps its
// packets) and makes the graph its frames are drawn into. Graph handle, or
// -1 when the bytes are no movie this player decodes.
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
// Volume 0..10000 (clamped): 10000 is full, each step below it one
// hundredth of a decibel quieter, 0 silent.
int Movie_Graph_Set_Volume(int graph, int volume);
int Movie_Graph_Get_Frame_Count(int graph);
// Microseconds per frame.
int64_t Movie_Graph_Get_Frame_Time(int graph);
// Decodes the frames that are due: called once per frame by the window
// service with the time that passed, in microseconds.
void Movie_Advance_All(int64_t elapsed_us);
// Stops and forgets the movie of a graph (the graph stays). Movies whose
// graphs are deleted are forgotten by the next movie call.
void Movie_Graph_Close(int graph);
// The sound handle the movie plays through now, or -1 (none, or not playing).
int Movie_Sound_Handle(int graph);
