#include "pictures/mask_layer.h"

#include "platform/graph.h"
#include "shell/globals.h"

void Clear_Mask_Layer() {}

void Set_Mask_Use(int on) {
  if (on == -1 || on == 0) {
    The_Mask_Layer.in_use = false;
    if (The_Mask_Layer.exists) Mask_Screen_Set_Active(0);
  } else if (on == 1 && The_Mask_Layer.exists) {
    The_Mask_Layer.in_use = true;
    Mask_Screen_Set_Active(1);
  }
}
