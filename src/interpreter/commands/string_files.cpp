// The string operation's codes that touch files, folders and the game state.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::String_File_Operation(const Event_Command&, int code, std::string& source,
                                              const std::string&) {
  source.clear();
  return code != 6;
}
