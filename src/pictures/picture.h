// One numbered on-screen picture: an image file or a cell of it, a string, a
// shape, a window frame, a screenshot or a movie, with its timed change of
// position, cell, opacity, blend, zoom, angle and tint, its effects and its
// queue of delayed operations.
//
// Changeable values come in pairs, the target and its start (`_start`); while
// a change runs `countdown` counts the frames left of `length`, and the value
// in force is target + (start - target) x countdown / length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text_box.h"

// "Keep the current value" for pattern, opacity, zoom and angle arguments.
constexpr int32_t Picture_Unchanged = -1000000;
// The blend index that keeps the current blend.
constexpr int32_t Picture_Blend_Unchanged = 15;
// Bit of a colour word that keeps the tint.
constexpr int32_t Picture_Keep_Tint = 0x1000000;
// The colour word of an unchanged colour: 100 % in each channel.
constexpr int32_t Picture_Neutral_Colour = 0x646464;
// Setup flag bits: the picture follows the map; window frames are tiled.
constexpr int32_t Picture_Map_Link_Flag = 0x100;
constexpr int32_t Picture_Window_Tiling_Flag = 0x200;

struct Picture {
  int32_t graph = 0;          // what is shown: whole image, screenshot copy or movie; 0 nothing
  int32_t previous_graph = 0; // graph when the latest setup began; 0: not shown before
  Text_Box text_box;          // string pictures: `source` holds the text
  std::vector<int32_t> cell_graphs;
  std::vector<int32_t> replaced_cell_graphs;
  std::string previous_file_name;
  std::string file_name; // image path, shape tag, screenshot tag or movie path
  // The name the picture image cache holds the image under: `file_name`
  // without its <CUT> tag; empty for strings and shapes.
  std::string image_name;
  double x = 0, x_start = 0;
  double y = 0, y_start = 0;
  int32_t pattern = 1, pattern_start = 1; // cell shown, from 1
  int32_t opacity = 0, opacity_start = 0; // 0..255
  int32_t blend = 0, blend_start = 0;     // blend index 0..4
  int32_t countdown = 0;                  // frames left of the change; -1 idle
  int32_t length = 0;                     // frames of the whole change
  int32_t angle = 0, angle_start = 0;     // tenths of a degree
  int32_t width = 0, width_start = 0;     // one cell (or text, shape, window) in pixels
  int32_t height = 0, height_start = 0;
  double zoom_x = 100.0, zoom_x_start = 100.0; // percent
  double zoom_y = 100.0, zoom_y_start = 100.0;
  int32_t tint[3] = {0, 0, 0}; // -255..255 per channel
  int32_t tint_start[3] = {0, 0, 0};
  int32_t shake_offset_x = 0, shake_offset_y = 0; // map-loop wrap offsets of the latest draw
  double corner_x[4] = {0, 0, 0, 0};              // top-left, top-right, bottom-left, bottom-right
  double corner_x_start[4] = {0, 0, 0, 0};
  double corner_y[4] = {0, 0, 0, 0};
  double corner_y_start[4] = {0, 0, 0, 0};
  bool free_transform = false;
  std::vector<std::vector<std::string>> delay_texts; // per queued operation: [0] name or text
  std::vector<std::vector<int32_t>> delay_queue;     // per queued operation: frames left, kind, arguments
  bool is_text = false;
  bool window_mode = false; // shape tag, or an image drawn as a 3 x 3 frame
  bool map_linked = false;
  bool window_option = false;           // frame edges and centre tiled instead of stretched
  int16_t anchor = 0, anchor_start = 0; // 0 top-left, 1 centre, 2 bottom-left, 3 top-right, 4 bottom-right, 5
                                        // top-centre, 6 bottom-centre
  int32_t id = -1;
  int32_t divisions_x = 1, divisions_y = 1; // cells across and down; window mode: size in pixels
  bool fading_out = false;
  bool erase_pending = false;
  bool unset = true; // no setup yet; not drawn
  double drawn_left = -100, drawn_right = -100, drawn_top = -100, drawn_bottom = -100;
  double drawn_corner_x[4] = {0, 0, 0, 0}, drawn_corner_y[4] = {0, 0, 0, 0};
  // Effects (picture effect operation), counted down by the update.
  int32_t flash_colour = 0, flash_length = 0, flash_countdown = 0;
  int32_t flash2_colour = 0, flash2_length = 0, flash2_countdown = 0;
  int32_t colour_factors = Picture_Neutral_Colour, colour_factors_start = Picture_Neutral_Colour;
  int32_t colour_factors_length = 0, colour_factors_countdown = 0;
  int32_t offset_x = 0, offset_x_start = 0, offset_y = 0, offset_y_start = 0;
  int32_t offset_length = 0, offset_countdown = 0;
  int32_t shake_x = 0, shake_y = 0, shake_reserved[2] = {0, 0};
  int32_t shake_count = 0, shake_period = 0, shake_phase = 0; // count 100000 and above: endless
  int32_t fx4_x = 0, fx4_x_start = 0, fx4_y = 0, fx4_y_start = 0;
  int32_t fx4_percent = 100, fx4_percent_start = 100, fx4_length = 0, fx4_countdown = 0;
  int32_t blink_colour = 0, blink_period = 0, blink_phase = 0, blink_mode = 0;
  int32_t wave_a = 0, wave_b = 0, wave_phase = 0, wave_period = 0, wave_c = 0;
  int32_t anim_first = 0, anim_last = 0, anim_step_countdown = 0, anim_step_frames = 0;
  int32_t anim_mode = 0, anim_current = 0; // mode 0 once, 1 loop, 2 / -2 round trip
  int32_t fx11_a = 0, fx11_a_start = 0, fx11_b = 0, fx11_b_start = 0, fx11_length = 0, fx11_countdown = 0;
  int32_t fx12_zoom_x = 100, fx12_zoom_x_start = 100, fx12_zoom_y = 100, fx12_zoom_y_start = 100;
  int32_t fx12_length = 0, fx12_countdown = 0;
  int32_t fx13_value = 0, fx13_value_start = 0, fx13_length = 0, fx13_countdown = 0;
  int32_t fx14_value = 0, fx14_value_start = 0, fx14_length = 0, fx14_countdown = 0;
  int32_t shown_by[4] = {-1, -1, -1, -1}; // map, map event, common event, line
  int32_t moved_by[4] = {-1, -1, -1, -1};
  int32_t shape = -1;       // -1 none; 0 box, 1 line, 2 circle, 3 triangle, 4/5 gradient across/down
  int32_t shape_param = -1; // triangle direction 1 down, 2 left, 3 right, 4 up; or six gradient digits
  int32_t shape_filled = 1;
  int32_t nearest_sampling = 0;
  int32_t movie_position = -1; // milliseconds
  int32_t movie_playing = -1;
  int32_t movie_loop = 0;
  int32_t movie_volume = 100; // percent
  int32_t movie_speed = 100;  // percent
  int32_t movie_reapply = 0;
  bool fx_zoom_active = false, fx_single_active = false, fx_pair_active = false;
  std::vector<std::vector<int32_t>> filters;         // [kind, four arguments]
  std::vector<std::vector<int32_t>> pending_filters; // held back until the image is reloaded
  int32_t filter_graph = -1, filter_source_graph = -1;
  std::vector<int32_t> filter_cell_graphs;
  int32_t private_graph = 0; // a private reload of the image, owned by this picture; 0 none
  std::vector<int32_t> private_cell_graphs;
  int32_t use_mask = 0;
  int32_t screenshot_kind = 0; // -1 or 0 none, 1 map screenshot, 2 screenshot
  int32_t reload_pending = 0;
  int32_t cut = 0, cut_x = 0, cut_width = 0, cut_y = 0, cut_height = 0;
  int32_t image_width = 0, image_height = 0;
  int32_t is_movie = 0;
  int32_t drawn_opacity = -1;

  Picture();
  explicit Picture(int) : Picture() {}

  void Reset();
  // Counts the change down by the frame interval, never below -1.
  bool Step_Countdown();

  // Setup and move.
  void Setup(int divisions_x, int divisions_y, int x, int y, int pattern, int opacity, int flags, int frames,
             int zoom_x, int zoom_y, int angle, int anchor, int colour, int delay, int relative, int kind,
             std::string name);
  void Setup_Free_Transform(int divisions_x, int divisions_y, int x1, int y1, int x2, int y2, int x3, int y3,
                            int x4, int y4, int pattern, int opacity, int flags, int frames, int zoom_x,
                            int zoom_y, int angle, int anchor, int colour, int delay, int relative, int kind,
                            std::string name);
  void Setup_Text(int x, int y, int pattern, int opacity, int flags, int frames, int zoom_x, int zoom_y,
                  int angle, int anchor, int colour, int delay, int relative, std::string text);
  void Move(int x, int y, int pattern, int opacity, int blend, int frames, int zoom_x, int zoom_y, int angle,
            int colour, int delay, int relative);
  void Move_Free_Transform(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int pattern,
                           int opacity, int blend, int frames, int zoom_x, int zoom_y, int angle, int colour,
                           int delay, int relative);

  // One picture record of a save file (picture_save_part.cpp); false (the
  // cursor overrun) when the data ends inside it.
  void Write_Save();
  bool Read_Save(bool load_images);
  // A string picture's text box placed at the picture with the default text
  // speed and laid out; its size becomes the picture's size.
  void Lay_Out_Text();
  // A string picture's size measured again from its text as it lays out now.
  void Measure_Text();

  // Properties and erase.
  int Get_Property(int kind);
  void Erase(int frames, int delay, int colour);
  void Remove();

  // Once per frame: delayed operations, effects, movie state, own change.
  void Update();
  // Queues a delayed operation (frames left, kind, its arguments) with its
  // file name or text and, in test play with the debug window open, the
  // picture's watch line, which the update writes when the operation runs.
  void Queue_Delayed(std::vector<int32_t> entry, std::string text);
  // Draw flag 1 draws; 0 only records the drawn rectangle and corners.
  void Draw(int draw_flag);

  // Image loading through the picture image cache.
  bool Load_Picture_Image(int divisions_x, int divisions_y, std::string name);
  // With its image just loaded (its size that of a cell): a picture of a
  // "<CUT/X...>" name (its file name) shows the rectangle the tag asks for,
  // kept inside the cell, and takes the cut's size, however it was cut
  // before (as a fresh show of the name cuts it). A name without the tag
  // keeps the cut there is (none after a setup), fitted alike.
  void Fit_Cut(const std::string& name);
  bool Reload_Picture_Image(int divisions_x, int divisions_y, std::string name);

  // Effects (codes in picture_effects.h): set the effect fields, control a
  // movie, or filter a private copy of the image.
  void Apply_Effect(int code, int a, int b, int c, int d);
  // Every timed effect at rest, the activity marks cleared (effect 25);
  // filters and movie state stay.
  void Reset_Effects();
  // The filter copy: a private drawable copy of the image that the filters
  // change, so the shared cached image stays untouched. Made by the first
  // filter; dropped by every setup, the erase, the removal and effect 27,
  // which put the unfiltered graph and cells back and empty `filters`.
  void Make_Filter_Copy();
  void Drop_Filter_Copy();
  // Applies one record of `filters` to the copy, making the copy first.
  void Apply_Filter(const std::vector<int32_t>& record);
  // Applies every record of `filters` again on a new copy (after a graphics
  // reset or a picture copy, when the copy of `filter_graph` is not ours).
  void Reapply_Filters();
  // Screenshot pictures: takes the current screenshot graph and derives the cells again.
  void Rederive_Cells();
  // Deletes the graphs this picture owns alone (filter copy, private reload).
  void Release_Own_Graphs();

  // Values in force of the running change.
  int32_t Countdown_In_Force() const { return countdown > 0 ? countdown : 0; }
  int32_t Length_In_Force() const { return length > 1 ? length : 1; }
  double In_Force(double target, double start) const;
  int32_t In_Force(int32_t target, int32_t start) const;

  bool operator==(const Picture&) const = default;

private:
  void Rebase(bool is_move);
  // Corner starts: the corners in force while a change runs, else their targets.
  void Rebase_Corners();
  // Corner targets and starts from the rectangle of the latest draw.
  void Corners_From_Drawn_Rectangle();
  void Set_Targets(int pattern, int opacity, int blend, int zoom_x, int zoom_y, int angle, int colour,
                   bool zoom_needs_both);
  bool Pattern_Fits();
  void Link_To_Map(int flags, int relative, double* xs, double* ys, int count);
  bool Check_Divisions(int& divisions_x, int& divisions_y);
  bool Load_Content(int divisions_x, int divisions_y, const std::string& name);
};

// The name of the image a picture name loads: the name after a <CUT> tag, or
// the name itself.
std::string Picture_Image_Name(const std::string& name);
// Tint component of a colour-word percentage: trunc((percent - 100) x 2.55).
int32_t Tint_Of_Percent(int32_t percent);
// The three percentages of a colour word.
void Colour_Percents(int32_t colour, int32_t out[3]);
// The anchor offset (w, h scaled by the anchor's fractions, truncating halves).
void Anchor_Offset(int anchor, int32_t width, int32_t height, int32_t* ox, int32_t* oy);
// Movie volume 0..10000 from the picture's percent and the music master percent.
int32_t Movie_Volume_Value(int32_t percent, int32_t master_percent);
