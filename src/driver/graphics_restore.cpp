/*
 * Rebuilds images in one fixed sequence; both entry points share it and differ only in the mode
 * passed on to the graphic and picture caches.
 */
#include "driver/graphics_restore.h"

#include "data/graphic_cache.h"
#include "platform/files.h"
#include "shell/globals.h"
#include "shell/game_paths.h"
#include "shell/runtime_state.h"
#include "text/message_window.h"
#include "text/font_tables.h"
#include "pictures/picture_list.h"

namespace {

void Restore_Graphics(int mode) {
  // Image paths can be relative, as the loading screen's are, so the folder is set before anything
  // loads.
  if (!The_Game_Paths.exe_folder.empty()) Folder_Set_Current(The_Game_Paths.exe_folder);
  if (Window_Links.choice) Window_Links.choice->Load_Window_Image();
  if (Window_Links.message) Window_Links.message->Reset();
  ReLoadGraphic(mode);
  Load_Icon_Images();
  Reload_Picture_Images(mode);
  The_Runtime_State.Create_Work_Graphs();
  The_Runtime_State.Load_Transition_Image(-2, 0, 0);
  The_Runtime_State.tile_refresh_request = 1;
}

} // namespace

void Set_Mode_Restore_Graphics() { Restore_Graphics(0); }

void Reload_All_Graphics() { Restore_Graphics(1); }
