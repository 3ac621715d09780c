#include "platform/movie.h"

int Movie_Graph_Open(const void*, std::size_t) { return -1; }
int Movie_Graph_Play(int, int, int) { return -1; }
int Movie_Graph_Pause(int, int) { return -1; }
int Movie_Graph_Seek(int, int) { return -1; }
int Movie_Graph_Tell(int) { return -1; }
int Movie_Graph_Get_State(int) { return -1; }
int Movie_Graph_Set_Speed(int, double) { return -1; }
int Movie_Graph_Set_Volume(int, int) { return -1; }
int Movie_Graph_Get_Frame_Count(int) { return -1; }
int64_t Movie_Graph_Get_Frame_Time(int) { return -1; }
void Movie_Advance_All(int64_t) {}
void Movie_Graph_Close(int) {}
