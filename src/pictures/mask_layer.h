// The mask layer: the one mask screen that drawing can go through, filled and
// drawn into with mask images by the scripts, and a replay log of those fills
// and draws, because the mask screen does not survive a graphics reset.
//
// The log holds fills and image draws since the last fill, in order: a fill
// is {-9999, -1, value} with an empty name, an image draw {screen X, screen
// Y, combine type} with its file name. A drawn X is never below -9998, so it
// never reads as the fill marker.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int32_t Mask_Fill_Marker = -9999;

struct Mask_Layer {
  int32_t created = 0;                         // 1 once the mask screen exists (0 while it is rebuilt)
  std::map<std::string, int32_t> mask_handles; // by the name the script gave; a failed load stays as -1
  std::vector<std::array<int32_t, 3>> replay_log;
  std::vector<std::string> replay_names; // one per log entry; empty for a fill
  int32_t logging_enabled = 1;           // 0 while the log is replayed

  // Creates the mask screen and logs a fill of 0.
  void Create();
  // Operation -1 logs a fill of c (emptying the log first); 1 an image draw
  // at (a, b) with combine type c; others nothing. Nothing while logging is off.
  void Log(int operation, int a, int b, int c, const std::string& name);
  // Rebuilds the mask screen from the log after a graphics reset; the log stays.
  void Replay();

  bool operator==(const Mask_Layer&) const = default;
};
// The live instance is in shell/globals.h.

// Deletes every loaded mask image; fills an existing mask screen with 0.
void Clear_Mask_Layer();
// Fills the whole mask screen: 0 lets every draw through, 1 masks it.
void Fill_Mask_Layer(int value);
// Draws a mask image (from the data folder) at game position (x, y), centred
// on it when `centre` is 1; combine type 0 writes the image over the mask
// screen, 1 only adds its masking pixels; any other type does nothing.
void Draw_Mask_Image(const std::string& name, int x, int y, int combine_type, int centre);
// Drawing through the mask screen: -1 or 0 off, 1 on; only once the layer
// exists, and any other value changes nothing.
void Set_Mask_Use(int value);
