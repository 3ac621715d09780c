// The Game executable: the program's entry point on Linux.
#include "driver/game_main.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  Process_Take_Name(argc > 0 ? argv[0] : nullptr);
  Process_Keep_Absolute_Search_Path();
  Process_Collect_Inherited_Programs();
  Game_Play(argc, argv);
}
