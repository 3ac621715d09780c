#include "pictures/mask_layer.h"

#include "platform/graph.h"
#include "shell/globals.h"

void Clear_Mask_Layer() {}

void Fill_Mask_Layer(int) {}

void Draw_Mask_Image(const std::string&, int, int, int, int) {}

void Set_Mask_Use(int on) {
  if (on == -1 || on == 0) {
    The_Mask_Layer.in_use = false;
    if (The_Mask_Layer.exists) Mask_Screen_Set_Active(0);
  } else if (on == 1 && The_Mask_Layer.exists) {
    The_Mask_Layer.in_use = true;
    Mask_Screen_Set_Active(1);
  }
}
