// The mask layer: mask images and the mask screen drawing can go through.
#pragma once

#include <string>

struct Mask_Layer {
  bool exists = false;
  bool in_use = false;

  bool operator==(const Mask_Layer&) const = default;
};
// The live instance is in shell/globals.h.

// Deletes all loaded mask images and fills the mask screen with 0.
void Clear_Mask_Layer();
// Fills the whole mask screen: 0 lets every draw through, 1 masks it.
void Fill_Mask_Layer(int value);
// Draws a mask image (from the data folder) at game position (x, y), centred
// on it when `centre` is 1; combine type 0 writes the image over the mask
// screen, 1 only adds its masking pixels; any other type does nothing.
void Draw_Mask_Image(const std::string& name, int x, int y, int combine_type, int centre);
// Drawing through the mask screen on (1, only when it exists) or off (0 or -1).
void Set_Mask_Use(int on);
