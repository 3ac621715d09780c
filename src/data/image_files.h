// Image files the player writes (screenshots, script commands, tests): the
// platform encodes the pixels and the file layer's write path writes them.
#pragma once

#include <string>

// Writes the rectangle of a graph as PNG (compression level 0..9) / JPEG
// (quality 0..100). 0 or -1.
int Graph_Save_Png(int graph, int x1, int y1, int x2, int y2, const std::string& path, int level = 6);
int Graph_Save_Jpeg(int graph, int x1, int y1, int x2, int y2, const std::string& path, int quality = 85,
                    int sampling_flag = 1);
// Saves the current draw screen. 0 or -1.
int Draw_Screen_Save_Png(int x1, int y1, int x2, int y2, const std::string& path, int level = 6);
int Draw_Screen_Save_Jpeg(int x1, int y1, int x2, int y2, const std::string& path, int quality = 85,
                          int sampling_flag = 1);
