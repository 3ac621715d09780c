/*
 * Runs the installed reader afresh on each call, so no view is cached here.
 */
#include "pictures/picture_map_view.h"

namespace {
Picture_Map_Reader Map_Reader = nullptr;
} // namespace

void Set_Picture_Map_Reader(Picture_Map_Reader reader) { Map_Reader = reader; }

Picture_Map_View Current_Map_View() { return Map_Reader ? Map_Reader() : Picture_Map_View(); }
