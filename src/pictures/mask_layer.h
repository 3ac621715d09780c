// The mask layer: mask images and the mask screen drawing can go through.
#pragma once

struct Mask_Layer {
  bool exists = false;
  bool in_use = false;

  bool operator==(const Mask_Layer&) const = default;
};
// The live instance is in shell/globals.h.

// Deletes all loaded mask images and fills the mask screen with 0.
void Clear_Mask_Layer();
// Drawing through the mask screen on (1, only when it exists) or off (0 or -1).
void Set_Mask_Use(int on);
