// The move-route commands: a forced route for one character, and the wait
// until no character runs one.
// Each handler returns true when its command is done.
#include "data/game_settings.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"

bool Event_Interpreter::Command_Move_Route() {
  Game_Character* target = Target_Character(Argument(1));
  if (!target || !Current_Command) return true;
  // A command without its route has nothing to hand over.
  if (Current_Command->route.empty()) return true;
  if (target->id >= 0 && !target->is_player && !target->is_follower)
    static_cast<Game_Event*>(target)->Refresh(1);
  const Move_Route& route = Current_Command->route[0];
  if (route.route_flags & 4) Awaited_Character = Argument(1);
  Move_Route copy =
      The_Game_Settings.Word(Word_Data_Version) >= 230 ? Resolve_Route_Arguments(route, *target) : route;
  target->Start_Move_Route(copy);
  if (The_Screen_State.route_option != 0) target->Execute_Move_Route();
  return true;
}

bool Event_Interpreter::Command_Wait_Move_Routes() {
  Waiting_Routes = 1;
  return true;
}
