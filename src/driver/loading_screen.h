// What the loading screen keeps from one stage to the next: its two images
// and the random number its "<RAND>" tags are replaced by.
#pragma once

struct Loading_Images {
  int background = -1, gauge = -1;
  int background_width = 0, background_height = 0;
  int gauge_width = 0, gauge_height = 0;
  bool gauge_additive = false; // chosen once, for the run
  bool r_taken = false;        // r was taken from the C run-time generator
  int r = 0;

  bool operator==(const Loading_Images&) const = default;
};
