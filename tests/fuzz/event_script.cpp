// Fuzzes event scripts in a real game: the input becomes a list of event
// commands (codes of the dispatch table, any argument counts and values,
// strings, indents) held by a parallel common event and a parallel map event
// of a small game, which the player then plays headless for up to
// Frames_Per_Input frames on a clock whose waits take no time. A frame's
// scripts may run Frame_Script_Budget_Us before the player's guard stops
// them (its report ends the input), and the game may return to its title
// Title_Returns_Per_Input times, so that an input that loops costs no more
// than one that plays its frames. Judged by the sanitizers, by a limit on the
// real time of one frame, and by the files beside the game, which no script
// may change.
//
// Input: one byte of keys held, then commands. A command: a code byte (255:
// four bytes of a code follow; else an entry of the code table), a byte of
// indent (low 3 bits) and argument count (next 4 bits), a byte of string
// count (low 2 bits), then each argument (a byte: below 224 an entry of the
// value table, else four bytes of the value) and each string (a byte: below
// 224 an entry of the text table, else that byte's low 5 bits as a length and
// so many bytes). The first half of the commands goes to the common event,
// the rest to the map event.
//
// Smoke run: build/NAME/tests/fuzz_event_script --runs=10
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/event_command.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/fuzz_work_folder.h"
#include "interpreter/command_table.h"
#include "interpreter/event_interpreter.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/midi.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/common_event_writer.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/map_writer.h"
#include "support/soundfont_writer.h"
#include "support/tile_set_writer.h"

namespace fs = std::filesystem;

namespace {

// One second of play: the frames after the first few mostly run the same
// parallel scripts again, at about a millisecond each under the sanitizers.
constexpr int Frames_Per_Input = 60;
// How long a frame's scripts may run before the guard stops them and reports
// that the frame took too long (a game's own limit is ten seconds): long
// enough for a frame of many thousand commands under the sanitizers (4,000
// variable commands take about one millisecond), short enough that an
// endless loop costs little.
constexpr int64_t Frame_Script_Budget_Us = 10000;
// A game that returns to its title every frame rebuilds its world each time:
// a few returns show the way back, more only repeat it.
constexpr int Title_Returns_Per_Input = 2;
// No frame may take longer than this in real time (the guard ends a frame's
// scripts after the budget above, but one command may run on).
constexpr double Frame_Limit_Seconds = 30.0;
// An input plays no longer than this in real time, whatever its frames cost.
constexpr double Input_Limit_Seconds = 1.0;

// Every code with a handler.
const std::vector<int32_t>& Code_Table() {
  static const std::vector<int32_t> codes = [] {
    std::vector<int32_t> found;
    auto add = [&](int32_t code) {
      if (Find_Command(code).handler) found.push_back(code);
    };
    for (int32_t code = -1; code <= 1002; ++code) add(code);
    for (int32_t code : {10001, 103000, 171000, 176000, 179000, 250100, 250101, 420000, 498000, 498001})
      add(code);
    for (int32_t code = 111000; code <= 111006; ++code) add(code);
    for (int32_t code = 210000; code <= 210042; ++code) add(code);
    for (int32_t code = 250000; code <= 250003; ++code) add(code);
    return found;
  }();
  return codes;
}

// Values that name each kind of ID, the flag bits and the edges of 32 bits.
const std::vector<int32_t>& Value_Table() {
  static const std::vector<int32_t> values = {
      0,
      1,
      2,
      3,
      4,
      5,
      7,
      9,
      10,
      15,
      16,
      20,
      30,
      60,
      99,
      100,
      255,
      256,
      1000,
      4096,
      9999,
      10000,
      65535,
      65536,
      0x10000,
      0x20000,
      0x40000,
      0x1000000,
      999999,
      1000000,
      1000001,
      1100000,
      1100005,
      1500000,
      1600000,
      1600001,
      1600005,
      2000000,
      2000001,
      2000002,
      2000009,
      2000099,
      2000100,
      2100000,
      3000000,
      3000001,
      3999999,
      8000000,
      8000010,
      9000000,
      9000108,
      9100000,
      9180000,
      9180009,
      9190000,
      9900000,
      15000000,
      15000105,
      1000000000,
      1100000000,
      1100000100,
      1300000000,
      1399999999,
      -1,
      -2,
      -3,
      -4,
      -5,
      -10,
      -100,
      -1000000,
      INT32_MIN,
      INT32_MAX,
      INT32_MIN + 1,
      INT32_MAX - 1,
      int32_t(0x80000F00),
      int32_t(0x80001100),
      0x7FFF,
      -32768,
      1 << 12,
      2 << 12,
      1 << 8,
      2 << 8,
      0x1F,
      0xFF,
      123456789,
  };
  return values;
}

const std::vector<std::string>& Text_Table() {
  static const std::vector<std::string> texts = {
      "",
      "a",
      "Save/SaveData",
      "Save/Named.sav",
      "Data/Picture/a.png",
      "Picture/a.png",
      "MapData/Start.mps",
      "SE/a.wav",
      "BGM/a.ogg",
      "x.csv",
      "Csv/y.csv",
      "a.txt",
      "new/folder",
      "evil.common",
      "../outside/secret.txt",
      "..\\outside\\new.txt",
      "/etc/passwd",
      "C:\\x",
      "out/secret.txt",
      "\\v[0]\\v[1]\\s[0]",
      "\\cself[0]\\udb[0:0:0]",
      "\\font[1]\\c[2]\\i[1]",
      "<<GET_FILE_EXIST>>a.txt",
      "<<GET_SOUNDTIME>>SE/a.wav",
      "T",
      "r0",
      "n",
      std::string(300, 'x'),
      "\xE8\xA1\xA8\xE7\xA4\xBA",
      std::string("a\0b", 3),
  };
  return texts;
}

// Reads the input a byte (or four) at a time; zeros past its end.
struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool Done() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return int32_t(v);
  }
};

std::vector<Event_Command> Decode(Reader& in, uint8_t& keys) {
  keys = in.Byte();
  std::vector<Event_Command> commands;
  while (!in.Done() && commands.size() < 4000) {
    Event_Command c;
    const uint8_t code = in.Byte();
    c.args = {code == 255 ? in.Word() : Code_Table()[code % Code_Table().size()]};
    const uint8_t shape = in.Byte();
    c.indent = shape & 7;
    const int args = (shape >> 3) & 15, strings = in.Byte() & 3;
    for (int i = 0; i < args; ++i) {
      const uint8_t v = in.Byte();
      c.args.push_back(v < 224 ? Value_Table()[v % Value_Table().size()] : in.Word());
    }
    for (int i = 0; i < strings; ++i) {
      const uint8_t t = in.Byte();
      if (t < 224) {
        c.strings.push_back(Text_Table()[t % Text_Table().size()]);
      } else {
        std::string text;
        for (int k = 0; k < (t & 31); ++k) text += char(in.Byte());
        c.strings.push_back(text);
      }
    }
    commands.push_back(std::move(c));
  }
  return commands;
}

// The encoding of commands for the seeds: codes and values as raw words.
struct Encoder {
  std::string bytes;
  explicit Encoder(uint8_t keys = 0) { bytes += char(keys); }
  void Word(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes += char(uint32_t(v) >> (8 * i));
  }
  Encoder& Add(int32_t code, std::vector<int32_t> args = {}, std::vector<std::string> strings = {},
               int indent = 0) {
    bytes += char(255);
    Word(code);
    bytes += char((indent & 7) | int(args.size() & 15) << 3);
    bytes += char(strings.size() & 3);
    for (int32_t v : args) {
      bytes += char(255);
      Word(v);
    }
    for (const std::string& s : strings) {
      bytes += char(224 | (s.size() & 31));
      bytes += s.substr(0, 31);
    }
    return *this;
  }
};

struct Process_Ended {
  int code;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything beside the game folder, links not followed.
std::map<std::string, std::string> Beside_The_Game(const fs::path& root, const fs::path& game) {
  std::map<std::string, std::string> seen;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path() == game) {
      it.disable_recursion_pending();
      continue;
    }
    seen[it->path().string()] = it->is_symlink()        ? "link"
                                : it->is_regular_file() ? Read(it->path())
                                                        : "<folder>";
  }
  return seen;
}

// The files of the small game that do not depend on the input, by their
// names in the game folder: 100 normal variables, a database type of each
// kind, a start position on map 1. Written once with the writers.
const std::map<std::string, std::string>& Fixed_Game_Files(const fs::path& root) {
  static const std::map<std::string, std::string> files = [&root] {
    const fs::path made = root / "fixed";
    const std::string folder = made.string() + "/";
    fs::create_directories(folder + "Data/BasicData");
    // Chips of 16 pixels make a screen of 320 by 240: each of the screen-sized
    // graphs the player makes at every start and clears or copies every frame
    // is a quarter of the default's, and the map shows as many cells.
    Game_Dat_Fixture game_dat = Default_Game_Dat();
    game_dat.bytes[Byte_Chip_Size] = 0x10;
    Write_Fixture_File(folder + "Data/BasicData/Game.dat", Game_Dat_Bytes(game_dat));
    Write_Tile_Set_Data(folder + "Data/BasicData/TileSetData.dat", Tile_Set_List());
    Database user;
    Add_Db_Type(user, "T", {{"n", 1, 3}, {"s", 2}}, {"r0", "r1"}, {{1}, {2}}, {{"x"}, {"y"}});
    Write_Database_Pair(folder, "BasicData/DataBase", user);
    Write_Database_Pair(folder, "BasicData/CDataBase", user);
    Database system;
    system.Set_Type_Count(0);
    Add_Db_Type(system, "maps", {{"file", 2, 0}, {"music", 1, -2}, {"sound", 1, -2}, {"loop", 1, 0}},
                {"zero", "one"}, {{-2, -2, 0}, {-2, -2, 0}}, {{"MapData/Start.mps"}, {"MapData/Start.mps"}});
    for (int type = 1; type < 7; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
    Add_Db_Type(system, "start", {{"map", 1, 0}, {"x", 1, 0}, {"y", 1, 0}}, {"start"}, {{1, 5, 5}}, {{}});
    for (int type = 8; type < 24; type++) {
      std::vector<std::string> rows(type == 14 ? 100 : 0, "v");
      std::vector<std::vector<int32_t>> numbers(rows.size(), std::vector<int32_t>{0});
      std::vector<std::vector<std::string>> texts(rows.size());
      Add_Db_Type(system, "type" + std::to_string(type), {{"v", 1}}, rows, numbers, texts);
    }
    Write_Database_Pair(folder, "BasicData/SysDataBase", system);
    // Downloads go to a proxy that is not there.
    Write_Fixture_File(folder + "Game.ini", "[DEFAULT]\r\nProxy=127.0.0.1\r\nProxyPort=9\r\n");
    Write_Fixture_File(folder + "a.txt", "a text of the game");
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(made))
      if (entry.is_regular_file()) found[fs::relative(entry.path(), made).string()] = Read(entry.path());
    fs::remove_all(made);
    return found;
  }();
  return files;
}

// The small game: the fixed files, a start map whose event 1 runs
// `map_commands` in parallel, common event 0 running `common_commands` in
// parallel, an empty save folder and a link that leads out.
void Write_Game(const fs::path& root, const fs::path& game, const std::vector<Event_Command>& common_commands,
                const std::vector<Event_Command>& map_commands) {
  const std::string folder = game.string() + "/";
  fs::create_directories(folder + "Data/BasicData");
  fs::create_directories(folder + "Data/MapData");
  fs::create_directories(folder + "Save");
  for (const auto& [name, bytes] : Fixed_Game_Files(root))
    std::ofstream(folder + name, std::ios::binary) << bytes;
  Common_Event_List events;
  events.Resize(2);
  events[0].start = 0x23; // parallel, always
  events[0].commands = common_commands;
  events[0].commands.push_back(Event_Command_End_List()[0]);
  events[1].commands = map_commands; // called by number
  events[1].commands.push_back(Event_Command_End_List()[0]);
  Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", events);
  Map_Data map;
  map.Init_Layers();
  Map_Event_Data event;
  event.head.id = 1;
  event.head.name = "fuzz";
  event.head.x = 3, event.head.y = 3;
  event.pages[0].conditions.trigger = 2; // parallel
  event.pages[0].commands = map_commands;
  event.pages[0].commands.push_back(Event_Command_End_List()[0]);
  map.events.push_back(event);
  map.info.event_count = 1;
  Write_Map_File(folder + "Data/MapData/Start.mps", map);
  std::error_code ignored;
  fs::create_directory_symlink("../outside", folder + "out", ignored);
  // The folders look as old as an installed game's: the file layer trusts a
  // listing of a folder unchanged for a few seconds, and lists a folder
  // changed just now again at every name it does not find there.
  const auto settled = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  std::error_code error;
  fs::last_write_time(game, settled, error);
  for (auto it = fs::recursive_directory_iterator(game, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (!it->is_symlink() && it->is_directory()) fs::last_write_time(it->path(), settled, ignored);
}

int frames = 0, title_returns = 0;
bool runaway = false;
std::chrono::steady_clock::time_point input_start, last_frame;

void Each_Frame() {
  const auto now = std::chrono::steady_clock::now();
  if (frames > 0 && std::chrono::duration<double>(now - last_frame).count() > Frame_Limit_Seconds) {
    std::fprintf(stderr, "a frame took longer than %.0f s\n", Frame_Limit_Seconds);
    std::abort();
  }
  last_frame = now;
  // A frame's worth of sound, mixed here (see the start).
  static float sound[2 * 48000 / 60];
  Sound_Render_Offline(sound, std::min(Sound_Mixer_Rate() / 60, 48000 / 60));
  const bool out_of_time = std::chrono::duration<double>(now - input_start).count() > Input_Limit_Seconds;
  // The step asked for the title: the world is built again before the next frame.
  if (The_Runtime_State.scene_index == 0) ++title_returns;
  // An endless loop costs a frame of the guard's budget; one is enough.
  if (++frames >= Frames_Per_Input || runaway || out_of_time || title_returns >= Title_Returns_Per_Input)
    Window_Test_Request_Close();
}

void Record_Report(const std::string& line1, const std::string&, const std::string&) {
  static const std::string runaway_report =
      Message_Text(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります");
  static const std::string frame_time_report = [] {
    std::string text = Message_Text(
        u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください");
    return text.substr(0, text.find("%d"));
  }();
  if (line1 == runaway_report || line1.rfind(frame_time_report, 0) == 0) runaway = true;
}

} // namespace

std::vector<std::string> Fuzz_Seeds() {
  std::vector<std::string> seeds;
  // A database command whose flag word has its sign bit set, in a common event.
  seeds.push_back(Encoder().Add(250, {0, 0, 0, int32_t(0x80000F00), 2000001}).bytes);
  // The set-tile command with the lowest tile number and layer.
  seeds.push_back(Encoder().Add(242, {1, 3, 3, 1, 1, INT32_MIN}).Add(242, {INT32_MIN, 3, 3, 1, 1, 2}).bytes);
  // A variable range with the largest count.
  seeds.push_back(Encoder().Add(121, {2000000, 1, 0, 0x10000, INT32_MAX}).bytes);
  // Endless loops of a screen freeze and of a save-value read.
  seeds.push_back(Encoder().Add(170).Add(177, {}, {}, 1).Add(178, {}, {}, 1).Add(498).bytes);
  seeds.push_back(Encoder().Add(170).Add(221, {2000001, 1, 2000000}, {}, 1).Add(498).bytes);
  // A game that returns to its title every frame.
  seeds.push_back(Encoder().Add(174).bytes);
  // Messages, pictures, files and saves.
  seeds.push_back(Encoder(1)
                      .Add(101, {}, {"hello \\v[0]"})
                      .Add(150, {0, 1, 0, 0, 0, 0}, {"Picture/a.png"})
                      .Add(122, {3000000, 0, 0, 0}, {"a.txt"})
                      .Add(1000, {2}, {"a.txt", "b.txt"})
                      .Add(220, {0, 3})
                      .Add(222, {5, 3, 2000003})
                      .Add(251, {0, 0, 0, 1 << 12, 1}, {"x.csv"})
                      .Add(210, {1})
                      .bytes);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root = Fuzz_Work_Folder("fuzz_event_script");
  static const fs::path game = root / "game";
  // SDL's video, events and pads stay started between the inputs: each
  // start of the library takes a reference to them rather than starting
  // them again (listing the devices, loading their libraries).
  static const bool sdl_held = [] {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
  }();
  (void)sdl_held;
  // The MIDI player makes its synthesiser at every start: with the smallest
  // soundfont rather than an installed one of megabytes.
  static const fs::path soundfont = [] {
    const fs::path path = root / "silent.sf2";
    std::ofstream(path, std::ios::binary) << Silent_Soundfont_Bytes();
    return path;
  }();
  fs::remove_all(game);
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside" / "secret.txt") << "the user's own";

  Reader in{data, size};
  uint8_t keys = 0;
  std::vector<Event_Command> commands = Decode(in, keys);
  const size_t half = commands.size() / 2;
  Write_Game(root, game, std::vector<Event_Command>(commands.begin(), commands.begin() + long(half)),
             std::vector<Event_Command>(commands.begin() + long(half), commands.end()));
  const auto beside = Beside_The_Game(root, game);

  Reset_World();
  fs::current_path(game);
  // Waits take no time; the frames' work does, so the player's guard of a
  // frame's time holds as in a real run.
  Virtual_Clock_Enable(true, 1000000, true);
  Interpreter_Set_Frame_Time_Limit_Us(Frame_Script_Budget_Us);
  Midi_Set_Soundfont_Setting(soundfont.string());
  // The mixer runs offline and the frames pull it: the same mixing as on an
  // audio device, without the device, its thread, and the waits for that
  // thread to take each change (a few milliseconds at every stop of a sound).
  Sound_Config sound;
  sound.offline = true;
  Sound_Init(sound);
  Message_Box_Record(true);
  Process_Set_Exit_Hook([](int code) { throw Process_Ended{code}; });
  Process_Launcher no_programs;
  no_programs.spawn = [](const std::vector<std::string>&) { return true; };
  no_programs.replace = [](const std::string&, const std::vector<std::string>&) { return false; };
  Process_Set_Launcher(no_programs);
  Set_Error_Report_Listener(Record_Report);
  Input_Script_Enable(true);
  static const int key_list[] = {Key_Return, Key_Escape, Key_Up,         Key_Down,
                                 Key_Left,   Key_Right,  Key_Left_Shift, Key_Z};
  for (int k = 0; k < 8; ++k) Input_Script_Set_Key(key_list[k], (keys >> k) & 1);
  frames = 0;
  title_returns = 0;
  runaway = false;
  input_start = std::chrono::steady_clock::now();
  Frame_Loop_Test_Hook = Each_Frame;
  std::string arg0 = "Game";
  char* argv[] = {arg0.data(), nullptr};
  try {
    Game_Main(1, argv);
    Game_Exit();
  } catch (const Process_Ended&) {
  }
  Frame_Loop_Test_Hook = nullptr;
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  if (Library_Is_Initialised()) Library_End();
  Set_Error_Report_Listener(nullptr);
  Process_Set_Launcher(Process_Launcher{});
  Process_Set_Exit_Hook(nullptr);
  Message_Box_Clear_Recorded();
  Message_Box_Record(false);
  Interpreter_Set_Frame_Time_Limit_Us(0);
  Midi_Set_Soundfont_Setting("");
  Virtual_Clock_Enable(false);
  Reset_World();
  File_Layer_Term();
  File_Layer_Clear_Log(); // the file layer's log outlives the layer: each game starts it afresh
  fs::current_path(root);
  if (Beside_The_Game(root, game) != beside) {
    std::fprintf(stderr, "a script changed a file beside the game\n");
    std::abort();
  }
  return 0;
}
