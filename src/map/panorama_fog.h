// The distant view behind the tile layers and the fog over them: an image
// repeated over the screen, moving by its own speed, following the map's
// scroll by a parallax divisor and its shake, zoomed with the map. Which image
// shows is kept in the saved screen state (a system-database row, a file
// string, or none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A layer's file string: the file name, then speed x, speed y and the
// parallax divisor on lines of their own ("\r" dropped). A missing line
// leaves its value unset; the divisor is clamped to -999..999.
struct Layer_File_String {
  std::string name; // as the text has it: escape forms not yet replaced
  std::optional<int32_t> speed_x, speed_y, divisor;
};
Layer_File_String Parse_Layer_File_String(std::string text);

// One repeated layer; `fog` selects the fog's settings, blend and reports.
struct Scrolling_Layer {
  int number = -1;     // the screen state's number when last loaded; -1 none, -2 by file string
  int image_slot = -1; // graphic-cache slot
  int width = 0, height = 0;
  uint32_t cache_remakes = 0;               // the graphic cache's remakes when the size was read
  int position_x = 0, position_y = 0;       // eighth pixels, within one image period
  int accumulator_x = 0, accumulator_y = 0; // eighth pixels
  bool fog = false;

  // Applies the screen state's number: the image and its settings.
  void Load();
  // Applies the file string (file name, speeds, parallax divisor on lines).
  void Load_From_Name();
  void Update();
  void Draw();

private:
  // The size read again when a file written over the image may have changed it.
  void Read_Remade_Size();
};

struct Panorama : Scrolling_Layer {
  Panorama() { fog = false; }
};

struct Fog : Scrolling_Layer {
  // Also clears the screen state's fog parallax divisor.
  Fog();
};
