// CSV export and import of one database type's rows.
//
// The text written: the UTF-8 byte-order mark, a header line of the item
// names, then one line per row; every field ends with ",", lines end with
// CR LF; strings and names are quoted, with every '"' inside doubled.
#pragma once

#include <string>

#include "data/database.h"

// The CSV text of rows first_row .. first_row + count - 1 of a type.
std::string Write_Csv_Text(const Database& database, int type, int first_row, int count);

// Reads CSV text into rows first_row, first_row + 1, ... (at most count):
// with `store` false only counts the rows the text holds. The number of rows
// counted (plus one for an unfinished last row); 0 for a negative first row
// or a missing type. A string field that `bound` refuses leaves its cell as
// it was.
int Parse_Csv(Database& database, const std::string& text, int type, int first_row, int count, bool store,
              const Db_String_Bound& bound = {});
