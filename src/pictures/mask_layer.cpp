#include "pictures/mask_layer.h"

#include "shell/globals.h"

void Clear_Mask_Layer() {}

void Set_Mask_Use(int on) {
  if (The_Mask_Layer.exists) The_Mask_Layer.in_use = on != 0;
}
