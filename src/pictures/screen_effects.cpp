// The tone, the flash and the screen filters drawn at their points of the
// frame, and the two screenshots that pictures can show.
#include "pictures/screen_effects.h"

#include <algorithm>
#include <cstdlib>

#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

// The value a change shows at remaining r of total t (t below 1 taken as 1).
int64_t Between(int64_t target, int64_t from, int64_t r, int64_t t) {
  return target + (from - target) * r / std::max<int64_t>(t, 1);
}

int32_t To_Int32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Whole turns of 360 degrees moved into low..low + 360, both ends kept.
int64_t Into_Turn(int64_t hue, int64_t low) {
  if (hue >= low && hue <= low + 360) return hue;
  int64_t h = (hue - low) % 360;
  if (h < 0) h += 360;
  return low + h;
}

} // namespace

Screen_Hsb_Call Screen_Hsb_Now(const Screen_Filter_Stage& stage, int32_t mode) {
  Screen_Hsb_Call call;
  call.mode = mode;
  const int32_t r = stage.hsb_remaining, t = stage.hsb_total;
  int64_t values[3];
  if (r == t) {
    bool any = stage.hsb_target[0] != 0 || stage.hsb_target[1] != 0 || stage.hsb_target[2] != 0;
    if (!(mode == 1 || (r <= 0 && any))) return call;
    for (int c = 0; c < 3; c++) values[c] = stage.hsb_target[c];
  } else {
    for (int c = 0; c < 3; c++) values[c] = Between(stage.hsb_target[c], stage.hsb_from[c], r, t);
  }
  call.apply = true;
  call.hue = To_Int32(mode == 0 ? Into_Turn(values[0], -180) : Into_Turn(values[0], 0));
  call.saturation = To_Int32(values[1]);
  call.brightness = To_Int32(values[2]);
  return call;
}

Screen_Blur_Call Screen_Blur_Now(const Screen_Filter_Stage& stage) {
  Screen_Blur_Call call;
  const int32_t r = stage.gauss_remaining, t = stage.gauss_total;
  if (r != t) {
    int64_t strength = Between(int64_t(stage.gauss_target) * 100, int64_t(stage.gauss_from) * 100, r, t);
    strength = std::min<int64_t>(strength, 1600);
    call.strength = To_Int32(strength);
    call.width = strength > 800 ? 16 : 8;
  } else {
    if (r > 0 || stage.gauss_target == 0) return call;
    // Set without a duration: the strength is not limited here (the filter caps its own cost).
    call.strength = To_Int32(int64_t(stage.gauss_target) * 100);
    call.width = stage.gauss_target > 8 ? 16 : 8;
  }
  call.apply = true;
  return call;
}

void Screen_State::Draw_Tone(bool additive, bool reset, int* brightness_out) {
  if (reset) {
    Draw_Set_Bright(255, 255, 255);
    return;
  }
  const bool all_above = tone_current[0] > 0 && tone_current[1] > 0 && tone_current[2] > 0;
  if (additive) {
    Draw_Set_Blend_Mode(Blend_Add, 255);
    Draw_Set_Bright(255, 255, 255);
    if (tone_current[0] <= 0 && tone_current[1] <= 0 && tone_current[2] <= 0) return;
    auto up = [](int16_t c) { return std::clamp<int>(c, 0, 255); };
    Draw_Box(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height,
             Color_From_Rgb(up(tone_current[0]), up(tone_current[1]), up(tone_current[2])), 1);
    return;
  }
  if (all_above) return;
  int bright[3];
  for (int c = 0; c < 3; c++) bright[c] = tone_current[c] <= 0 ? std::max(255 + tone_current[c], 0) : 255;
  Draw_Set_Bright(bright[0], bright[1], bright[2]);
  if (brightness_out) std::copy(bright, bright + 3, brightness_out);
}

void Screen_State::Draw_Flash() {
  if (flash_remaining <= 0) return;
  // A total below the countdown (a damaged save) shows the flash at full strength.
  const int total = std::max<int>(flash_total, flash_remaining);
  Draw_Set_Blend_Mode(Blend_Alpha, flash_remaining * 255 / total);
  Draw_Set_Bright(255, 255, 255);
  auto channel = [](int16_t c) { return std::clamp<int>(c, 0, 255); };
  Draw_Box(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height,
           Color_From_Rgb(channel(flash_colour[0]), channel(flash_colour[1]), channel(flash_colour[2])), 1);
}

void Screen_State::Apply_Screen_Filter(int stage) {
  if (stage == 0) {
    // With the filters on the frame is drawn on the filter screen; without a
    // usable one it goes to the back buffer as usual.
    if (filters_on != 0 && Draw_Set_Screen(filter_screen) == 0) return;
    Draw_Set_Screen(Back_Buffer_Screen);
    return;
  }
  if (stage != 1 && stage != 2) return;
  if (filters_on == 0) return;
  const int index = stage - 1;
  const Screen_Filter_Stage& values = filter_stages[index];
  Screen_Hsb_Call hsb = Screen_Hsb_Now(values, hsb_mode[index]);
  if (hsb.apply)
    Graph_Apply_Filter(filter_screen, Filter_Hsb, hsb.mode, hsb.hue, hsb.saturation, hsb.brightness);
  Screen_Blur_Call blur = Screen_Blur_Now(values);
  if (blur.apply) Graph_Apply_Filter(filter_screen, Filter_Blur, blur.width, blur.strength);
  if (stage == 2) {
    Draw_Set_Screen(Back_Buffer_Screen);
    Draw_Set_Blend_Mode(Blend_None, 255);
    Draw_Graph(0, 0, filter_screen, 0);
  }
}

namespace {

// Takes a screenshot into `image` (made when missing) and makes `graph` from
// it, when there is no graph yet or a new one is asked for and none was
// taken in this frame; 1 when taken.
int Take_Screenshot(Owned_Soft_Image& image, int32_t& graph, int32_t& stale, int32_t& taken) {
  if (!(graph == -1 || (stale == 1 && taken == 0))) return 0;
  const int w = The_Screen_Metrics.width, h = The_Screen_Metrics.height;
  // An image deleted under the record (all soft images go at the return
  // to the title) is made again.
  if (image == -1 || Soft_Image_From_Draw_Screen(0, 0, w, h, image) != 0) {
    image.Release();
    image = Soft_Image_Make(w, h);
    Soft_Image_From_Draw_Screen(0, 0, w, h, image);
  }
  if (graph != -1) Graph_Delete(graph);
  graph = Graph_Create_From_Soft_Image(image);
  stale = 0;
  taken = 1;
  return 1;
}

} // namespace

int Screen_State::Capture_Screen(int kind) {
  switch (kind) {
  case 1: return Take_Screenshot(map_shot_image, map_shot_graph, map_shot_stale, map_shot_taken);
  case 2: return Take_Screenshot(full_shot_image, full_shot_graph, full_shot_stale, full_shot_taken);
  case 99:
    // After a graphics reset: a graph that no longer exists is made again
    // from its kept image; one that survived is kept, so pictures showing it
    // keep a live handle and nothing is made twice.
    for (int i = 0; i < 2; i++) {
      const Owned_Soft_Image& image = i == 0 ? map_shot_image : full_shot_image;
      int32_t& graph = i == 0 ? map_shot_graph : full_shot_graph;
      if (image != -1 && Graph_Get_Size(graph, nullptr, nullptr) != 0)
        graph = Graph_Create_From_Soft_Image(image);
    }
    return 0;
  default: return 0;
  }
}
