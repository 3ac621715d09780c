// Text boxes laid out and drawn into a 320 x 240 back buffer with a
// monospaced face whose glyphs advance 10 pixels, a colour table in the
// system database, and the drawing calls recorded.
#pragma once

#include <string>
#include <vector>

#include "data/database.h"
#include "data/file_layer.h"
#include "platform/back_buffer.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "shell/runtime_state.h"
#include "support/database_writer.h"
#include "support/game_version.h"
#include "text/font_tables.h"
#include "text/text_box.h"
#include "text/text_draw.h"
#include "text_fixture.h"

struct Text_Layout_Test : Text_Test {
  int size = 0;    // the text size, at which a glyph advances 10 pixels
  int advance = 0; // 10
  const char* mono = "DejaVu Sans Mono";

  void SetUp() override {
    Text_Test::SetUp();
    The_Game_Paths.exe_folder = folder;
    The_Game_Paths.data_folder = "Data/";
    The_Game_Paths.data_folder_path = folder + "Data/";
    File_Set_Game_Folder(folder);
    The_Screen_Metrics.scale = 1;
    The_Screen_Metrics.width = 320;
    The_Screen_Metrics.height = 240;
    The_Screen_Metrics.chip_size = 32;
    The_Screen_Metrics.frame_interval = 1;
    Game_Settings& g = The_Game_Settings;
    g.byte_settings.resize(35);
    g.byte_settings[0] = 32; // chip size: line spacing at full strength
    g.byte_settings[10] = 0; // character spacing
    g.byte_settings[11] = 6; // message line spacing
    g.byte_settings[12] = 6;
    g.byte_settings[14] = 0;
    g.byte_settings[17] = 1;
    g.word_settings.resize(22);
    g.word_settings[15] = 300; // game-data version
    Graph_Delete_All();
    Draw_Reset_State();
    Back_Buffer_Resize(320, 240);
    Draw_Set_Screen(Back_Buffer_Screen);
    Screen_Clear();
    The_Font_Tables = Font_Tables();
    The_Font_Tables.Setup_Fonts();
    Use_Mono_Face();
    for (int s = 12; s <= 24 && !size; ++s) {
      int font = Font_Create(mono, s, 5, 34, 7, 0, 0, -1);
      if (Font_Get_String_Width("A", font) == 10) size = s;
      Font_Delete(font);
    }
    ASSERT_GT(size, 0) << "no size of " << mono << " advances 10 pixels";
    advance = 10;
    The_Screen_State.text_size = size;
    The_Screen_State.text_value = 0;
  }
  void TearDown() override {
    Text_Draw_Trace = nullptr;
    Graph_Delete_All();
    Text_Test::TearDown();
  }
  // Game.dat's data version, and the runtime state the reset block makes
  // fresh after reading Game.dat.
  static void Use_Version(int version) {
    ASSERT_TRUE(Read_Game_Dat_Version(version));
    The_Runtime_State = Runtime_State();
  }
  void Use_Mono_Face() {
    for (std::string& face : The_Font_Tables.slot_font_names) face = mono;
    Clear_Glyph_Caches();
  }
  static uint32_t Colour_Of(int row) { return Color_From_Rgb(row * 10, 255 - row * 10, row * 5 + 3); }
  // System database type 12 with `rows` colours.
  static void Set_Colours(int rows) {
    Database db;
    db.kind = Db_Kind_System;
    db.Set_Type_Count(0);
    for (int t = 0; t < 12; ++t) Add_Db_Type(db, "type" + std::to_string(t), {}, {}, {}, {});
    std::vector<std::vector<int32_t>> colours;
    for (int r = 0; r < rows; ++r) colours.push_back({r * 10, 255 - r * 10, r * 5 + 3});
    Add_Db_Type(db, "Colours", {{"R", 1}, {"G", 1}, {"B", 1}}, std::vector<std::string>(size_t(rows), "c"),
                colours, {});
    The_System_Database = db;
  }
  Text_Box Box(const std::string& text) {
    Text_Box box;
    box.source = text;
    box.x = 100;
    box.y = 50;
    box.show_at_once = true;
    return box;
  }
  // Measures, then draws with the calls recorded.
  std::vector<Text_Draw_Call> Draw(Text_Box& box) {
    Draw_Text(box, false, 1.0, 1.0, 0.0);
    std::vector<Text_Draw_Call> calls;
    Text_Draw_Trace = &calls;
    Draw_Text(box, true, 1.0, 1.0, 0.0);
    Text_Draw_Trace = nullptr;
    return calls;
  }
  static Text_Draw_Call Call(const std::vector<Text_Draw_Call>& calls, const std::string& text) {
    for (const Text_Draw_Call& c : calls)
      if (c.text == text) return c;
    ADD_FAILURE() << "nothing drawn of " << text;
    return Text_Draw_Call();
  }
  static float Call_X(const std::vector<Text_Draw_Call>& calls, const std::string& text) {
    return Call(calls, text).x;
  }
  static float Call_Y(const std::vector<Text_Draw_Call>& calls, const std::string& text) {
    return Call(calls, text).y;
  }
};
