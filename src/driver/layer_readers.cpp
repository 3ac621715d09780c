/*
 * Fills tables of callbacks and hands them to the subsystems that call upward through them. The
 * lambdas capture nothing and look at the global objects only when called, so the reset block can
 * later assign fresh objects to those globals without installing anything again. Some entries are
 * plain function addresses; the others are small wrappers that pick fields or supply fixed
 * arguments.
 */
#include "driver/layer_readers.h"

#include "data/file_layer.h"
#include "data/graphic_cache.h"
#include "data/page_conditions.h"
#include "data/save_manager.h"
#include "interpreter/compiled_forms.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_values.h"
#include "map/character_attributes.h"
#include "map/current_map.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "pictures/picture_map_view.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/download.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/key_config.h"
#include "shell/runtime_state.h"
#include "text/text_codes.h"
#include "text/text_expand.h"
#include "variables/variable_readers.h"
#include "variables/variable_store.h"

void Install_Layer_Readers() {
  Graph_Set_File_Reader(&File_Read_All);
  File_Change_Listener file_changes;
  // One file change goes to the save, picture and graphic caches in turn, with the same path and
  // the same flag for a file that is gone.
  file_changes.changed = [](const std::string& path, bool gone) {
    Note_Changed_File(path, gone);
    Note_Changed_Picture_File(path, gone);
    Note_Changed_Graphic_File(path, gone);
  };
  // A save value can still be waiting to be written, so the save manager has its say before a save
  // file is copied or replaced.
  file_changes.copying_from = &Write_Save_Before_Copy;
  file_changes.replacing = &Save_Write_May_Replace;
  Set_File_Change_Listener(file_changes);

  Set_Running_Location_Reader(&Dispatched_Interpreter_Location);
  Error_Band_Screen band;
  band.text_size = [] { return The_Screen_State.text_size; };
  // Passing 0 switches the mask off for the error band.
  band.mask_off = [] { Set_Mask_Use(0); };
  Set_Error_Band_Screen(band);
  Window_Link_Writers links;
  links.end_message_wait = &End_Message_Wait;
  links.choose_branch = &Choose_Branch;
  Set_Window_Link_Writers(links);

  // Copies the input settings held in the screen state into the caller's structure, so changing
  // the result does not change the screen state.
  Set_Saved_Input_Reader([](Input_Settings& s) {
    const Screen_State& ss = The_Screen_State;
    for (int i = 0; i < 3; ++i) {
      s.key_codes[i] = ss.key_codes[i];
      s.pad_masks[i] = ss.pad_masks[i];
    }
    // The index carries the meaning here: repeat value 0 is the delay and 1 the interval, while
    // flag 0 is the hat and 1 the stick.
    s.repeat_delay = ss.input_repeat_values[0];
    s.repeat_interval = ss.input_repeat_values[1];
    s.cursor_always_shown = ss.cursor_visible;
    s.use_hat = ss.input_flags[0];
    s.use_stick = ss.input_flags[1];
  });
  // A save slot's screen state is read and written through a const-free
  // pointer of the caller's; only the gets pass it as const.
  Set_Key_Config_Reader([](const Screen_State* state) {
    // Null selects the live screen state; otherwise the slots belong to the state passed in.
    Screen_State& s = state ? const_cast<Screen_State&>(*state) : The_Screen_State;
    return Key_Config_Slots{s.key_codes, s.pad_masks};
  });

  Download_Text_Delivery delivery;
  // The map id is taken when the text is expanded, so it is that of the map current at that
  // moment.
  delivery.expand = [](int map_event_id, int common_event_id, const std::string& text) {
    return Expand_Text_Codes(map_event_id, common_event_id, The_Current_Map.map_id, false, false, nullptr,
                             nullptr, false, text);
  };
  delivery.store = [](int string_variable, const std::string& text) {
    The_Variable_Store.Set_String(string_variable, 0, text);
  };
  Set_Download_Text_Delivery(delivery);

  Variable_Readers readers;
  readers.current_map_id = &Current_Map_Id;
  readers.character_number = &Character_Number;
  readers.set_character_number = &Set_Character_Number;
  readers.character_string = &Character_String;
  readers.set_character_string = &Set_Character_String;
  // The caller's store is passed through, so system values work on that store and not necessarily
  // on the global one.
  readers.system_number = [](int n, const Variable_Store& store) { return Get_System_Variable(n, store); };
  readers.set_system_number = [](int n, int32_t value, const Variable_Store& store) {
    Set_System_Variable(n, value, store);
  };
  readers.system_string = [](int n, const Variable_Store& store) { return Get_System_String(n, store); };
  readers.set_system_string = [](int n, const std::string& text, const Variable_Store& store) {
    Set_System_String(n, text, store);
  };
  readers.upgrade_escape_form = &Upgrade_Escape_Form;
  readers.compile_common_events = [] { Compile_Common_Events(); };
  readers.held_string_bytes = &System_String_Bytes;
  readers.character_string_bytes = &Character_String_Bytes;
  readers.picture_string_bytes = &Picture_String_Bytes;
  Set_Variable_Readers(readers);

  // Builds a new view at each call, so the pictures get the map's present size, scroll position
  // and looping without holding the map itself.
  Set_Picture_Map_Reader([] {
    Picture_Map_View view;
    view.map_id = The_Current_Map.map_id;
    view.display_x = The_Current_Map.display_x;
    view.display_y = The_Current_Map.display_y;
    view.width = The_Current_Map.Width();
    view.height = The_Current_Map.Height();
    view.loop_x = The_Current_Map.loop_x;
    view.loop_y = The_Current_Map.loop_y;
    return view;
  });

  // Conditions name a variable by id alone; the wrapper supplies the remaining arguments and reads
  // the global store.
  Set_Condition_Store_Reader([](int32_t id) { return The_Variable_Store.Get_Number(id, 0, nullptr); });
}
