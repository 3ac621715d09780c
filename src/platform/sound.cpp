// Sound handles: first stage, the calls are accepted and do nothing.
#include "platform/sound.h"

int Sound_Init(const Sound_Config&) { return 0; }
void Sound_Shutdown() {}
bool Sound_Is_Initialised() { return false; }
int Sound_Mixer_Rate() { return 0; }
int Sound_Render_Offline(float*, int) { return 0; }
void Sound_Set_Load_Option(int) {}
void Sound_Set_Load_Type(int) {}
int Sound_Load_From_Memory(const void*, size_t, int, int) { return -1; }
int Sound_Open_Streamed(const std::string&) { return -1; }
int Sound_Duplicate(int, int) { return -1; }
int Sound_Delete(int) { return -1; }
int Sound_Delete_All(int) { return 0; }
int Sound_Count() { return 0; }
int Sound_Play(int, int, int) { return -1; }
int Sound_Stop(int) { return -1; }
int Sound_Is_Playing(int) { return -1; }
int Sound_Set_Volume(int, int) { return -1; }
int Sound_Get_Volume(int) { return -1; }
void Sound_Set_Volume_Curve(int) {}
int Sound_Get_Volume_Curve() { return 0; }
float Sound_Volume_To_Gain(int) { return 0; }
int Sound_Set_Pan(int, int) { return -1; }
int Sound_Get_Pan(int) { return -1; }
int Sound_Set_Frequency(int, int) { return -1; }
int Sound_Get_Frequency(int) { return -1; }
int Sound_Set_Position_Samples(int64_t, int) { return -1; }
int Sound_Set_Position_Time(int, int) { return -1; }
int64_t Sound_Get_Position_Samples(int) { return -1; }
int Sound_Get_Position_Time(int) { return -1; }
int64_t Sound_Get_Total_Samples(int) { return -1; }
int Sound_Get_Total_Time(int) { return -1; }
int Sound_Set_Loop_Back_Samples(int64_t, int) { return -1; }
int Sound_Set_Loop_Back_Time(int, int) { return -1; }
int Sound_Set_Loop_End_Samples(int64_t, int) { return -1; }
int Sound_Set_Loop_End_Time(int, int) { return -1; }
int64_t Sound_Get_Loop_Back_Samples(int) { return -1; }
int64_t Sound_Get_Loop_End_Samples(int) { return -1; }
int Sound_Set_Loop_Point_Time(int ms, int h) { return Sound_Set_Loop_Back_Time(ms, h); }
int Sound_Set_Loop_Point_Samples(int64_t s, int h) { return Sound_Set_Loop_Back_Samples(s, h); }
int Sound_Set_Loop_Start_Samples(int64_t s, int h) { return Sound_Set_Loop_End_Samples(s, h); }
int Sound_Stream_Create(int, int) { return -1; }
int Sound_Stream_Push(int, const float*, int) { return 0; }
int Sound_Stream_Queued_Frames(int) { return -1; }
