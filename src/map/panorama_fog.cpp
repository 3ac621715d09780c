/*
 * Loads, moves and draws the repeated image behind the map and the one over it, with one body of
 * code for both. Settings_Of picks the global state that the fog flag selects, and the methods
 * read and write it directly. Draw notices a changed number or a flagged file string and calls
 * Load or Load_From_Name, so a new image is loaded during drawing. Update turns speed, map scroll
 * and shake into a position within one image period, which Draw uses to split the image into four
 * wrapped pieces. An image that fails to load is reported once and leaves the layer empty.
 */
#include "map/panorama_fog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/database.h"
#include "data/graphic_cache.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "text/text_codes.h"

namespace {

// The screen-state members of one layer.
struct Layer_Settings {
  int32_t& number;
  int32_t* speed; // x, y
  int32_t& divisor;
  std::string& file_string;
  uint8_t& string_flag;
};

// The result refers into the global state instead of copying it, so an assignment through it
// changes the settings themselves.
Layer_Settings Settings_Of(bool fog) {
  Screen_State& ss = The_Screen_State;
  Runtime_State& rs = The_Runtime_State;
  if (fog) return {ss.fog_number, ss.fog_values, ss.fog_frame, ss.map_image_names[1], rs.fog_byte};
  return {ss.panorama_number, ss.panorama_values, ss.panorama_frame, ss.map_image_names[0], rs.panorama_byte};
}

// The % operator keeps the sign of a, so -3 with b = 16 would give -3; this gives 13. b must be
// positive.
int64_t Non_Negative_Mod(int64_t a, int64_t b) {
  int64_t r = a % b;
  return r < 0 ? r + b : r;
}

int Scale() { return std::max(1, The_Screen_Metrics.scale); }

} // namespace

// The flag has to be set before Settings_Of is first used, or the fog would work on the panorama's
// settings.
Fog::Fog() {
  fog = true;
  The_Screen_State.fog_frame = 0;
}

// Drops the old image and drift first, so each way out leaves a consistent layer. -1 means no
// image and -2 the stored file string; other numbers are rows of system database type 13.
void Scrolling_Layer::Load() {
  Layer_Settings set = Settings_Of(fog);
  position_x = position_y = accumulator_x = accumulator_y = 0;
  image_slot = -1;
  width = height = 2;
  std::string name;
  bool row_found = true;
  if (set.number == -1) {
    set.file_string.clear();
  } else {
    if (set.number == -2) {
      name = Escape_Forms_To_Text(set.file_string);
    } else {
      const Database& db = The_System_Database;
      const int fields = db.Item_Count(13);
      row_found = set.number >= 0 && set.number < db.Data_Count(13) && fields >= 1;
      if (row_found) {
        name = db.Read_String(13, set.number, 0);
        // A type with fewer fields leaves the remaining settings as they were.
        if (fields >= 2) set.speed[0] = db.Read_Number(13, set.number, 1);
        if (fields >= 3) set.speed[1] = db.Read_Number(13, set.number, 2);
        if (fields >= 4) set.divisor = db.Read_Number(13, set.number, 3);
      }
    }
    // A number that names no row of the distant views is as missing as the
    // image a row names.
    if (!row_found || !name.empty()) {
      // A valid row with an empty name is no error: the layer just stays without an image.
      if (!row_found || !LoadGraphic(1, 1, 0, name)) {
        std::string line1 =
            set.number == -2
                ? std::string(fog ? Message_Text(u"フォグ画像が変更されましたが、以下の画像はありません！")
                                  : Message_Text(u"遠景画像が変更されましたが、以下の画像はありません！"))
                : Fill_Message(fog ? Message_Text(u"フォグ画像%d番に変更されましたが、画像がありません！")
                                   : Message_Text(u"遠景画像%d番に変更されましたが、画像がありません！"),
                               {set.number});
        Show_Error_Box(true, line1, name, "");
        set.file_string.clear();
        // The failed number is still recorded; otherwise Draw would see a difference and report
        // the same error in each frame.
        number = set.number;
        return;
      }
      image_slot = The_Graphic_Cache.Slot_Of(name);
      Graph_Get_Size(The_Graphic_Cache.Handle(image_slot, 0), &width, &height);
      set.file_string = name;
    }
  }
  // Must come before Update, which returns at once while the old number is -1.
  number = set.number;
  Update();
}

// "sky.png", "8", "0" and "4" on four lines give speeds 8 and 0 and divisor 4. An empty line that
// is present counts as 0, unlike a missing one, which leaves the setting alone.
Layer_File_String Parse_Layer_File_String(std::string text) {
  // Line ends of either form; a "\r" left on the name line would name no file.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  Layer_File_String out;
  size_t end = text.find('\n');
  out.name = text.substr(0, end);
  std::optional<int32_t>* values[3] = {&out.speed_x, &out.speed_y, &out.divisor};
  for (int i = 0; i < 3 && end != std::string::npos; ++i) {
    const size_t start = end + 1;
    // The divisor takes all the remaining text, of which atoll reads only the leading number.
    end = i < 2 ? text.find('\n', start) : std::string::npos;
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    *values[i] = i < 2 ? int32_t(std::atoi(line.c_str()))
                       : int32_t(std::clamp<long long>(std::atoll(line.c_str()), -999, 999));
  }
  return out;
}

// Clears the flag first, so the string is applied once. Speeds and divisor take effect even if the
// name is empty or the image can't be loaded.
void Scrolling_Layer::Load_From_Name() {
  Layer_Settings set = Settings_Of(fog);
  set.string_flag = 0;
  const Layer_File_String parts = Parse_Layer_File_String(set.file_string);
  if (parts.speed_x) set.speed[0] = *parts.speed_x;
  if (parts.speed_y) set.speed[1] = *parts.speed_y;
  if (parts.divisor) set.divisor = *parts.divisor;
  std::string name = Escape_Forms_To_Text(parts.name);
  // From here on the setting holds the bare name, so a later Load with number -2 doesn't meet the
  // value lines.
  set.file_string = name;
  if (name.empty()) {
    // Only the setting changes here; the next Draw finds it different from the layer's own number
    // and lets Load clear the layer.
    set.number = -1;
    return;
  }
  if (!LoadGraphic(1, 1, 0, name)) {
    Show_Error_Box(true,
                   fog ? Message_Text(u"フォグ画像が変更されましたが、以下の画像はありません！")
                       : Message_Text(u"遠景画像が変更されましたが、以下の画像はありません！"),
                   name, "");
    image_slot = -1;
  } else {
    image_slot = The_Graphic_Cache.Slot_Of(name);
    Graph_Get_Size(The_Graphic_Cache.Handle(image_slot, 0), &width, &height);
    const int sw = The_Screen_Metrics.width / Scale(), sh = The_Screen_Metrics.height / Scale();
    // An image that is too small is reported but still used. Draw lays out just one image period,
    // so it would not fill the screen.
    if (width < sw || height < sh)
      Show_Error_Box(
          true,
          Fill_Message(fog ? Message_Text(u"変更されたフォグ画像が、１画面以上のサイズになっていません！ > "
                                          u"横%d 縦%d (必須 %dx%d以上)")
                           : Message_Text(u"変更された遠景画像が、１画面以上のサイズになっていません！ > "
                                          u"横%d 縦%d (必須 %dx%d以上)"),
                       {width, height, sw, sh}),
          name, Message_Text(u"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
  }
  position_x = position_y = accumulator_x = accumulator_y = 0;
  // Both numbers are set together, so the next Draw doesn't take this for a change and call Load.
  set.number = number = -2;
}

// The size is queried again only when the cache's counter has moved. The callers check image_slot
// first, as it is used here unchecked.
void Scrolling_Layer::Read_Remade_Size() {
  const Graphic_Cache& cache = The_Graphic_Cache;
  if (cache_remakes == cache.remakes) return;
  cache_remakes = cache.remakes;
  Graph_Get_Size(cache.Handle(image_slot, 0), &width, &height);
}

// Adds the layer's own drift, the parallax and the shake. Only the drift is carried over in the
// accumulators, since scroll and shake are absolute and would pile up if they were stored.
void Scrolling_Layer::Update() {
  if (number == -1 || image_slot == -1) return;
  Read_Remade_Size();
  Layer_Settings set = Settings_Of(fog);
  const Current_Map& map = The_Current_Map;
  const int64_t W8 = int64_t(std::max(1, width)) * 8, H8 = int64_t(std::max(1, height)) * 8;
  // The panorama moves by its speed for every sixtieth of a second, the fog
  // by its speed divided by the frame interval in every frame: at 30 frames
  // per second the fog goes half as far per frame as at 60.
  const int f = std::max(1, The_Screen_Metrics.frame_interval);
  const int64_t step_x = fog ? int64_t(set.speed[0]) / f : int64_t(set.speed[0]) * f;
  const int64_t step_y = fog ? int64_t(set.speed[1]) / f : int64_t(set.speed[1]) * f;
  int64_t ax = int64_t(accumulator_x) + step_x + W8;
  int64_t ay = int64_t(accumulator_y) + step_y + H8;
  // The scroll is in quarter pixels, so 2 converts it to eighths: a scroll of 400 (100 pixels)
  // with divisor 2 shifts the image by -400 eighths, or 50 pixels. Divisor 0 detaches the layer
  // from the scroll.
  int64_t px = set.divisor ? -2 * int64_t(map.display_x) / set.divisor : 0;
  int64_t py = set.divisor ? -2 * int64_t(map.display_y) / set.divisor : 0;
  int64_t x = ax + px + int64_t(map.shake_offset_x) * 8;
  position_x = int(Non_Negative_Mod(x, W8));
  // Apart from the step, the accumulator changes by whole periods only. With W8 = 800 and a step
  // of 8 it goes from 0 to -792 and then -784, while the position reads 8 and 16.
  if (x > 0) ax = ax - (x + W8) + position_x;
  int64_t y = ay + py + H8 + int64_t(map.shake_offset_y) * 8;
  position_y = int(Non_Negative_Mod(y, H8));
  if (y > H8) ay = Non_Negative_Mod(y, H8) - y + ay;
  accumulator_x = int(std::clamp<int64_t>(ax, INT32_MIN / 2, INT32_MAX / 2));
  accumulator_y = int(std::clamp<int64_t>(ay, INT32_MIN / 2, INT32_MAX / 2));
}

void Scrolling_Layer::Draw() {
  Layer_Settings set = Settings_Of(fog);
  if (number != set.number) Load();
  if (set.string_flag) Load_From_Name();
  if (number == -1 || image_slot == -1) return;
  Read_Remade_Size();
  const int whole = The_Graphic_Cache.Handle(image_slot, 0);
  if (whole <= 0) return;
  const int soft = The_Config_Settings.SoftModeFlag ? 1 : 0;
  const Screen_State& ss = The_Screen_State;
  if (!fog) {
    if (soft)
      Draw_Set_Blend_Mode(Blend_Alpha, 254);
    else
      Draw_Set_Blend_Mode(Blend_None, 255);
  } else {
    // The opacity is held to 0..255, or to 0..254 while SoftModeFlag is set.
    const int opacity = std::max(0, std::min(ss.fog_draw_values[1], 255 - soft));
    const int kind = ss.fog_draw_values[0];
    // Kinds above 2 multiply the map by the fog.
    Draw_Set_Blend_Mode(kind < 1    ? Blend_Alpha
                        : kind == 1 ? Blend_Add
                        : kind == 2 ? Blend_Subtract
                                    : Blend_Multiply,
                        opacity);
  }
  const int trans = fog ? 1 : 0;
  const int w = width, h = height;
  const Current_Map& map = The_Current_Map;
  const int Z = map.Zoom_Percent(), S = Scale();
  int px8 = position_x, py8 = position_y;
  // Without zoom or scale the pieces are copied unstretched. For a width of 320 and sx = 100,
  // source columns 0..219 go to x = 100 and columns 220..319 to x = 0.
  if (Z == 100 && S == 1) {
    const int sx = px8 / 8, sy = py8 / 8;
    Draw_Graph_Region(sx, sy, 0, 0, w - sx, h - sy, whole, trans);
    Draw_Graph_Region(0, 0, w - sx, h - sy, sx, sy, whole, trans);
    Draw_Graph_Region(0, sy, w - sx, 0, sx, h - sy, whole, trans);
    Draw_Graph_Region(sx, 0, 0, h - sy, w - sx, sy, whole, trans);
    return;
  }
  if (Z <= 0) return;
  // Half a pixel or more rounds up: 13 eighths become 16. A smaller fraction stays in px8 and goes
  // into the target coordinates, while the source split drops it.
  if (px8 % 8 >= 4) px8 = px8 / 8 * 8 + 8;
  if (py8 % 8 >= 4) py8 = py8 / 8 * 8 + 8;
  // Rounding up can bring the split to the full width or height; the pieces left without area are
  // skipped below.
  const int sx = std::min(px8 / 8, w), sy = std::min(py8 / 8, h);
  // The zoom point keeps its place while the rest spreads from it. With S = 2, Z = 150 and the
  // point at 160 pixels, pixel 200 lands at (1600 * 2 + 320 * 50 * 2 / 100) / 8 = 440.
  const int64_t zx8 = int64_t(map.Zoom_X()) * 8, zy8 = int64_t(map.Zoom_Y()) * 8;
  // A coordinate in eighth pixels of the map screen to output pixels.
  auto to_x = [&](int64_t p8) { return int((p8 * S + (p8 - zx8) * (Z - 100) * S / 100) / 8); };
  auto to_y = [&](int64_t p8) { return int((p8 * S + (p8 - zy8) * (Z - 100) * S / 100) / 8); };
  struct Region {
    int src_x, src_y, rw, rh;
    int64_t dx8, dy8;
  };
  const int64_t sx8 = px8, sy8 = py8;
  const Region regions[4] = {{0, 0, w - sx, h - sy, sx8, sy8},
                             {w - sx, h - sy, sx, sy, 0, 0},
                             {w - sx, 0, sx, h - sy, 0, sy8},
                             {0, h - sy, w - sx, sy, sx8, 0}};
  for (const Region& r : regions) {
    if (r.rw <= 0 || r.rh <= 0) continue;
    int region = Graph_Derive_Region(r.src_x, r.src_y, r.rw, r.rh, whole);
    if (region <= 0) continue;
    // Both corners are converted, rather than adding a scaled size to the first, so edges at the
    // same map coordinate round to the same output pixel.
    Draw_Graph_Stretched(to_x(r.dx8), to_y(r.dy8), to_x(r.dx8 + int64_t(r.rw) * 8),
                         to_y(r.dy8 + int64_t(r.rh) * 8), region, trans);
    // The derived handle serves this one draw; without the deletion, new ones would pile up with
    // each frame.
    Graph_Delete(region);
  }
}
