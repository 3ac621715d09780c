#include "data/database_csv.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/string_bytes.h"
#include "data/text_convert.h"
#include "platform/process.h"
#include "shell/error_display.h"

namespace {

void Append_Quoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += "\",";
}

// atoi: leading blanks, an optional sign, the digits up to the first other
// byte; 0 when nothing converts. Wraps like a 32-bit value.
int32_t Field_Number(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + uint32_t(text[i] - '0');
  return int32_t(negative ? 0u - value : value);
}

// The bytes an export writes between two questions whether it goes on.
constexpr size_t Export_Piece = size_t(1) << 20;

// The CSV text in pieces: the header line, then each row, handed to `emit`
// as it is made; false as soon as `emit` says no.
template <typename Emit>
bool Write_Csv_Lines(const Database& db, int type, int first_row, int count, Emit emit) {
  std::string out = "\xEF\xBB\xBF";
  const int items = db.Item_Count(type);
  for (int i = 0; i < items; ++i) Append_Quoted(out, db.Item_Name(type, i));
  out += "\r\n";
  if (!emit(out)) return false;
  for (int data = first_row; data < first_row + count; ++data) {
    out.clear();
    for (int i = 0; i < items; ++i) {
      const int kind = db.Item_Kind(type, i);
      if (kind == 1)
        out += std::to_string(db.Read_Number(type, data, i)) + ",";
      else if (kind == 2)
        Append_Quoted(out, db.Read_String(type, data, i));
    }
    out += "\r\n";
    if (!emit(out)) return false;
  }
  return true;
}

} // namespace

std::string Write_Csv_Text(const Database& db, int type, int first_row, int count) {
  std::string text;
  Write_Csv_Lines(db, type, first_row, count, [&text](const std::string& line) {
    text += line;
    return true;
  });
  return text;
}

int Parse_Csv(Database& db, const std::string& whole_text, int type, int first_row, int count, bool store,
              const Db_String_Bound& bound) {
  if (first_row < 0 || !db.Type_Exists(type)) return 0;
  const size_t nul = whole_text.find('\0');
  const std::string text = nul == std::string::npos ? whole_text : whole_text.substr(0, nul);
  const size_t len = text.size();
  const int items = db.Item_Count(type);
  std::vector<int> kinds(static_cast<size_t>(items));
  for (int i = 0; i < items; ++i) kinds[size_t(i)] = db.Item_Kind(type, i);

  size_t p = 0;
  bool utf8;
  if (len >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    p = 3;
    utf8 = true;
  } else {
    utf8 = Is_Valid_Utf8(text.c_str());
  }
  Data_File_Cursor.utf8 = utf8 ? 1 : 0;

  const size_t first_line_end = text.find('\n', p);
  if (first_line_end == std::string::npos) return 1;
  p = first_line_end + 1;

  int row = first_row, rows_done = 0, field_index = 0, state = 0;
  std::string field;
  auto store_field = [&]() {
    if (field_index < items) {
      if (kinds[size_t(field_index)] == 1) {
        db.Write_Number(type, row, field_index, Field_Number(field));
      } else if (kinds[size_t(field_index)] == 2) {
        std::string value =
            utf8 || field.empty() ? field : Code_Page_To_Utf8(Game_Locale_Name(), field.c_str());
        const std::string* old = db.String_Cell(type, row, field_index);
        if (bound.Text(value.size()) && bound.Held(old ? Held_String_Bytes(*old) : 0, value.size()))
          db.Write_String(type, row, field_index, value);
      }
    }
    field.clear();
  };
  // The escape sequence: 0x01, a length byte n counting itself and the n - 1
  // bytes after it; taken whole, never past the end of the text.
  auto escape_length = [&](size_t at) -> size_t {
    size_t n = at + 1 < len ? size_t(uint8_t(text[at + 1])) : 0;
    size_t want = n + 1;
    if (want < 2) want = 2;
    return at + want <= len ? want : len - at;
  };

  while (p < len) {
    const char c = text[p];
    if (c == '\x01') {
      const size_t n = escape_length(p);
      if (store && state != 3) {
        field.append(text, p, n);
        if (state == 0) state = 2;
      }
      p += n;
      continue;
    }
    bool end_of_row = false;
    if (c == '"') {
      if (state == 0) {
        state = 1;
      } else if (state == 1) {
        if (p + 1 < len && text[p + 1] == '"') {
          if (store) field += '"';
          ++p;
        } else {
          if (store) store_field();
          state = 3;
        }
      }
    } else if (c == ',') {
      if (state == 1) {
        if (store) field += ',';
      } else {
        if (store && state != 3) store_field();
        field.clear();
        ++field_index;
        state = 0;
      }
    } else if (c == '\n') {
      if (state == 1) {
        if (store) field += "\r\n";
      } else {
        if (store && state == 2) store_field();
        end_of_row = true;
      }
    } else if (c == '\r') {
      // ignored
    } else {
      if (store && state != 3) {
        field += c;
        if (state == 0) state = 2;
      }
    }
    ++p;
    if (end_of_row) {
      field.clear();
      ++row;
      ++rows_done;
      if (rows_done >= count) return row - first_row;
      field_index = 0;
      state = 0;
    }
  }
  return row - first_row + ((state != 0 || field_index != 0) ? 1 : 0);
}

bool Database::Export_Csv(const std::string& path, int type, int first_row, int count) const {
  // Written row by row, each in pieces of 1 MiB: rows of long strings take
  // no more memory than one row, and a request to end the program stops the
  // export between two pieces (the old file stays).
  if (!Process_Work_Goes_On()) return false;
  return File_Write_Streamed(path, [&](const File_Write_Sink& sink) {
    return Write_Csv_Lines(*this, type, first_row, count, [&sink](const std::string& line) {
      for (size_t done = 0; done < line.size(); done += Export_Piece)
        if (!Process_Work_Goes_On() || !sink(line.data() + done, std::min(Export_Piece, line.size() - done)))
          return false;
      return true;
    });
  });
}

int Database::Import_Csv(const std::string& path, int type, int first_row, int count, bool store,
                         const Db_String_Bound& bound) {
  // The file's text is a string the import makes: a file longer than a
  // string may be is refused before it is read.
  const int64_t size = File_Get_Size(path);
  if (size > 0 && !bound.Text(size_t(size))) return 0;
  std::vector<uint8_t> bytes;
  if (!File_Read_All(path, bytes, &Process_Work_Goes_On)) {
    // A read stopped by a request to end the program is no missing file.
    if (Process_Work_Goes_On())
      Show_Error_Box(true, Message_Text(u"読み込みエラー"),
                     Fill_Message(Message_Text(u"データファイル %s がありません"), {Game_File_Name(path)}),
                     Get_Error_Location_Text());
    return 0;
  }
  return Parse_Csv(*this, std::string(bytes.begin(), bytes.end()), type, first_row, count, store, bound);
}
