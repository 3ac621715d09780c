#include "pictures/mask_layer.h"

#include <algorithm>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/file_layer.h"
#include "data/graphic_cache.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

// The handle of a mask image, loaded once per name through the file layer;
// a file that is missing is reported and kept as -1, so it is not tried
// again until the layer is cleared.
int32_t Mask_Handle(const std::string& name) {
  Mask_Layer& layer = The_Mask_Layer;
  auto found = layer.mask_handles.find(name);
  if (found != layer.mask_handles.end()) return found->second;
  std::vector<uint8_t> bytes;
  int32_t handle = -1;
  // A name from a script reads only inside the game folder.
  if (Is_Safe_Path(The_Game_Paths.data_folder + name) && File_Read_All(Graphic_Path(name), bytes))
    handle = Mask_Create_From_Image_Memory(bytes.data(), bytes.size());
  layer.mask_handles[name] = handle;
  if (handle == -1)
    Show_Error_Box(
        true, Message_Text(u"■LoadGraphic error:以下のファイルが見つかりません"), name,
        Message_Text(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
  return handle;
}

} // namespace

void Mask_Layer::Create() {
  Mask_Screen_Create();
  created = 1;
  Log(-1, 0, 0, 0, "");
}

void Mask_Layer::Log(int operation, int a, int b, int c, const std::string& name) {
  if (logging_enabled <= 0) return;
  if (operation == -1) {
    replay_log.clear();
    replay_names.clear();
    replay_log.push_back({Mask_Fill_Marker, -1, c});
    replay_names.emplace_back();
  } else if (operation == 1) {
    replay_log.push_back({a, b, c});
    replay_names.push_back(name);
  }
}

void Mask_Layer::Replay() {
  logging_enabled = 0;
  mask_handles.clear();
  Mask_Screen_Delete();
  Mask_Delete_All();
  created = 0;
  Create();
  // The loop reads copies: a fill would otherwise change the log it walks.
  const std::vector<std::array<int32_t, 3>> log = replay_log;
  const std::vector<std::string> names = replay_names;
  for (size_t i = 0; i < log.size(); i++) {
    if (log[i][0] == Mask_Fill_Marker) {
      Fill_Mask_Layer(log[i][2]);
      continue;
    }
    const int32_t handle = Mask_Handle(i < names.size() ? names[i] : std::string());
    Mask_Draw(log[i][0], log[i][1], handle, log[i][2]);
  }
  logging_enabled = 1;
}

void Clear_Mask_Layer() {
  Mask_Layer& layer = The_Mask_Layer;
  for (const auto& entry : layer.mask_handles) Mask_Delete(entry.second);
  layer.mask_handles.clear();
  if (layer.created == 1) {
    Mask_Screen_Fill(0);
    layer.Log(-1, 0, 0, 0, "");
  }
}

void Fill_Mask_Layer(int value) {
  Mask_Layer& layer = The_Mask_Layer;
  if (layer.created == 0) layer.Create();
  Mask_Screen_Fill(value);
  layer.Log(-1, 0, 0, value, "");
}

void Draw_Mask_Image(const std::string& name, int x, int y, int combine_type, int centre) {
  Mask_Layer& layer = The_Mask_Layer;
  if (layer.created == 0) layer.Create();
  const int32_t handle = Mask_Handle(name);
  const int scale = std::max(The_Screen_Metrics.scale, 1);
  int64_t sx = int64_t(x) * scale, sy = int64_t(y) * scale;
  if (centre == 1) {
    int w = 0, h = 0;
    Mask_Get_Size(handle, &w, &h);
    sx -= w / 2;
    sy -= h / 2;
  }
  // Positions from variables stay in range: far beyond the screen is as good as the edge.
  sx = std::clamp<int64_t>(sx, -9998, INT32_MAX);
  sy = std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX);
  if (combine_type != 0 && combine_type != 1) return;
  Mask_Draw(int(sx), int(sy), handle, combine_type);
  layer.Log(1, int(sx), int(sy), combine_type, name);
}

void Set_Mask_Use(int value) {
  if (The_Mask_Layer.created != 1) return;
  if (value == -1 || value == 0)
    Mask_Screen_Set_Active(0);
  else if (value == 1)
    Mask_Screen_Set_Active(1);
}
