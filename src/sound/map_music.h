// The music and background sound a map names in its settings row, started
// when the map is entered.
#pragma once

// Items 1 (BGM) and 2 (BGS) of the map-settings row: a row to play (-1
// stops), -3 the file of string item 5 (BGM) or 6 (BGS), any other value
// below -1 keeps what plays. Then the channels take their volume at once.
void Play_Map_Music(int map_id);
