// Fuzzes the database .dat and .project readers and the CSV parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/database_csv.h"
#include "fuzz/fuzz_seeds.h"
#include "support/database_writer.h"

namespace {

// The seeds are written from this database, and the CSV text is parsed into a fresh copy of it.
Database Seed_Database() {
  Database db;
  Add_Db_Type(db, "A", {{"n", 1, 3}, {"s", 2, 0}}, {"r0", "r1"}, {{1}, {2}}, {{"x"}, {"y"}});
  Add_Db_Type(db, "B", {{"s", 2, 0}}, {"r"}, {}, {{"z"}});
  return db;
}

} // namespace

std::vector<std::string> Fuzz_Seeds() {
  std::vector<std::string> seeds;
  Db_Write_Options o;
  for (Data_File_Form form : {Data_File_Plain, Data_File_Protected, Data_File_Scrambled}) {
    o.form = form;
    o.seeds[0] = 4;
    o.key_byte = 9;
    // The input is the .dat, a 0xFF byte, then the .project.
    seeds.push_back(Db_Dat_Bytes(Seed_Database(), o) + "\xFF" + Db_Project_Bytes(Seed_Database(), o));
  }
  // Plain CSV: a doubled quote, both line endings and a line break inside quotes. It holds no
  // 0xFF, so the target also loads all of it as the .dat.
  seeds.push_back("h\n1,\"a\"\"b\",\r\n2,\x01\x05xyzw,\"\n\"\n");
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The last 0xFF splits, so the .dat may hold others: 41 FF 42 FF 43 gives 41 FF 42 and 43. With
  // none, the project stays empty.
  size_t split = input.rfind('\xFF');
  std::vector<uint8_t> dat(data, data + (split == std::string::npos ? size : split));
  std::vector<uint8_t> project;
  if (split != std::string::npos) project.assign(data + split + 1, data + size);
  Database db;
  std::string fault;
  db.Load_From_Memory(dat, &project, &fault);
  // The caps bound the work whatever counts the input declares; row 0 is asked for even in a type
  // without rows.
  for (int t = 0; t < db.Type_Count() && t < 4; ++t) {
    Write_Csv_Text(db, t, 0, db.Data_Count(t) < 8 ? db.Data_Count(t) : 8);
    db.Data_Name(t, 0);
  }
  Database csv = Seed_Database();
  // The second parse runs on what the first left behind.
  Parse_Csv(csv, input, 0, 0, 4, false);
  Parse_Csv(csv, input, 0, 0, 4, true);
  return 0;
}
