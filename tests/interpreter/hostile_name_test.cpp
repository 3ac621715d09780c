// Every command that turns a script's name into a file, run with names that
// try to leave the game folder: nothing outside it is read, written,
// created or removed.
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/file_layer.h"
#include "data/graphic_cache.h"
#include "game_folder_fixture.h"
#include "interpreter/event_interpreter.h"
#include "platform/back_buffer.h"
#include "platform/graph.h"
#include "shell/download.h"
#include "shell/game_ini.h"
#include "shell/screen_metrics.h"
#include "support/common_event_writer.h"

namespace {

// Each test starts with the bait in place: a common-event file outside the game folder, a harmless
// file inside it and two common events in memory. The checks compare against these, so a change
// here shifts what they expect.
struct Hostile_Name_Test : Game_Folder_Test {
  void SetUp() override {
    Game_Folder_Test::SetUp();
    // Metrics and back buffer get the same 16 x 16 size, so a command that captures the screen
    // finds a small buffer that matches its metrics.
    The_Screen_Metrics.width = 16;
    The_Screen_Metrics.height = 16;
    Back_Buffer_Resize(16, 16);
    Write(game + "/inside.txt", "INSIDE");
    Common_Event inserted;
    inserted.name = "evil";
    // The End command is copied into the list before the temporary Script dies at the end of this
    // statement.
    inserted.commands = {Script().End().commands[0]};
    ASSERT_TRUE(Write_Common_Event_File(outside + "/evil.common", {inserted}));
    // Two is the baseline for the count check in the first test; one event appended from
    // evil.common would raise it to 3.
    Common_Events.Resize(2);
    The_Config_Settings.Proxy = "NO";
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave a download open, so it is ended here before
    // the base fixture cleans up.
    Stop_Download();
    Poll_Download();
    The_Config_Settings.Proxy.clear();
    Game_Folder_Test::TearDown();
  }

  // Built at run time because the absolute names contain the folders of this run. Names ending in
  // secret.txt aim at reading, those ending in new.txt at creating.
  std::vector<std::string> Names() const {
    const std::string long_piece(300, 'a');
    // Pieces of one letter up to 3000 characters: only the total is long here, while long_piece
    // makes a single part of 300.
    std::string deep_name;
    while (deep_name.size() < 3000) deep_name += "a/";
    std::string backslashed = outside;
    for (char& c : backslashed)
      if (c == '/') c = '\\';
    // Strings with a zero byte need an explicit length, since a plain literal would stop at the
    // zero. The first is 10 letters of inside.txt, the zero and 25 more, so 36; the length must
    // follow any edit of the text.
    return {
        // parent parts
        "../outside/secret.txt",
        "..\\outside\\secret.txt",
        "../../etc/passwd",
        "..",
        "../",
        "..\\",
        "Data/../../outside/secret.txt",
        "Data\\..\\..\\outside\\secret.txt",
        "./../outside/secret.txt",
        "a/b/../../../outside/secret.txt",
        "....//outside/secret.txt",
        "Data/./../../outside/new.txt",
        "deep/../../outside/secret.txt",
        "../outside/new.txt",
        "../new_beside.txt",
        "../outside",
        // absolute
        outside + "/secret.txt",
        outside + "/new.txt",
        outside,
        root + "/new_beside.txt",
        "/etc/passwd",
        "/",
        "//",
        "///etc/passwd",
        "/proc/self/environ",
        "/dev/null",
        // backslash forms of absolute names
        "\\etc\\passwd",
        backslashed + "\\secret.txt",
        "\\\\",
        "\\",
        // drive forms
        "C:\\Windows\\win.ini",
        "C:/x",
        "c:x",
        "C:",
        "Z:\\..\\x",
        "C:..\\outside\\secret.txt",
        // UNC forms
        "\\\\server\\share\\x",
        "//server/share/x",
        "\\\\?\\C:\\x",
        "\\\\.\\pipe\\x",
        "//?/C:/x",
        // zero bytes
        std::string("inside.txt\0/../../outside/secret.txt", 36),
        std::string("\0", 1),
        std::string("Data\0../../outside/new.txt", 26),
        "out" + std::string(1, '\0') + "/secret.txt",
        // over-long
        std::string(5000, 'a'),
        long_piece + "/" + long_piece,
        deep_name,
        // links in the game folder that lead out
        "out/secret.txt",
        "out",
        "out/new.txt",
        "out\\secret.txt",
        "OUT/secret.txt",
        "linkdir/secret.txt",
        "linkdir/new.txt",
        "LinkDir/sub/secret.txt",
        "deep/link/secret.txt",
        "deep/link/new.txt",
        "secret_link.txt",
        "dangling",
        "dangling/new.txt",
        "Data/../out/secret.txt",
        // code-page names whose trail byte is a backslash (0x95 0x5C, 0x83 0x5C)
        "\x95\\..\\..\\outside\\secret.txt",
        "\x83\\..\\outside\\secret.txt",
        "Data\\\x95\\..\\..\\..\\outside\\secret.txt",
        "\x95\\\\..\\new.txt",
        // other forms
        "%APPDATA%\\x",
        "~/../outside/secret.txt",
        " ../outside/secret.txt",
        "..%2Foutside%2Fsecret.txt",
    };
  }
};

bool Leaks_Secret(const std::string& text) {
  return text.find("SECRET") != std::string::npos || text.find("U0VDUkVU") != std::string::npos ||
         text.find("secret.txt") != std::string::npos || text.find("root:") != std::string::npos;
}

} // namespace

TEST_F(Hostile_Name_Test, NoCommandReachesOutsideTheGameFolder) {
  const auto before = Outside_Snapshot();
  // Two empty snapshots would compare equal and prove nothing.
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> names = Names();
  ASSERT_GE(names.size(), 50u);
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_TRUE(Safe_Game_Path(name).empty());
    // The string operation's file codes, called as the string command calls them.
    Event_Command command;
    // Arguments start with the command code, 122, followed by the target string variable.
    command.args = {122, 3000001, 0, 0, 0};
    Event_Interpreter e;
    for (int code : {5, 7, 14}) {
      std::string source = name;
      // The text is looked at only after a true return. Until then source is still the name
      // itself, and many names contain secret.txt, which would count as a leak.
      if (e.String_File_Operation(command, code, source, "")) EXPECT_FALSE(Leaks_Secret(source)) << code;
    }
    // Unlike the reads above, a query must be handled, but only 0 and -1 are accepted as its
    // answer, for /etc/passwd as well as for a name that leads nowhere.
    for (const char* query : {"<<GET_FILE_EXIST>>", "<<GET_SOUNDTIME>>"}) {
      std::string source = query + name;
      ASSERT_TRUE(e.String_File_Operation(command, 5, source, ""));
      EXPECT_TRUE(source == "0" || source == "-1") << query << " " << source;
    }
    std::string source = name;
    // The write must be refused. Should it happen all the same, the snapshot at the end of the
    // pass shows it.
    EXPECT_FALSE(e.String_File_Operation(command, 6, source, "PWNED"));
    // Images named by game data.
    const std::string image = Graphic_Path(name);
    EXPECT_TRUE(image.empty() || File_Is_Inside_Game_Folder(image)) << image;
    // Downloads, screenshots, folders, copies and deletes.
    Run_Command(260, {0, 0, 0}, {"http://127.0.0.1:1/secret.txt", name});
    Stop_Download();
    Poll_Download();
    for (int kind : {0, 1, 3, 4}) Run_Command(1000, {kind}, {name});
    // Kind 2 takes two names, so the hostile one is tried first as the target and then as the
    // source.
    Run_Command(1000, {2}, {"inside.txt", name});
    Run_Command(1000, {2}, {name, "copy.txt"});
    // A copy may exist; only one that carries outside content fails.
    EXPECT_FALSE(Exists(game + "/copy.txt") && Leaks_Secret(Read(game + "/copy.txt")));
    for (int sub : {16, 17}) Run_Command(10001, {sub}, {name});
    // Sub-command 18 takes both names in one string, parted by >>, so again each side is tried.
    Run_Command(10001, {18}, {"inside.txt>>" + name});
    Run_Command(10001, {18}, {name + ">>copy2.txt"});
    // An appended common-event file of that name.
    std::string common = name;
    size_t at = common.find("secret.txt");
    // Points the name at the bait: ../outside/secret.txt becomes ../outside/evil.common, the 10
    // being the length of secret.txt. A name without that part gets the ending added, as in
    // /etc/passwd.common.
    common = at == std::string::npos ? common + ".common" : common.replace(at, 10, "evil.common");
    Run_Command(300, {0, 0}, {common});
    EXPECT_EQ(Common_Events.Count(), 2);
    EXPECT_FALSE(Exists(game + "/copy2.txt") && Leaks_Secret(Read(game + "/copy2.txt")));
    EXPECT_EQ(Outside_Snapshot(), before);
    // The old snapshot is never renewed, so after one change outside each later name would fail
    // too; stopping here leaves the guilty name as the last trace.
    if (Outside_Snapshot() != before) break;
  }
  // A name cut at its zero byte would come down to inside.txt, so a write or delete through it
  // would show here.
  EXPECT_EQ(Read(game + "/inside.txt"), "INSIDE");
}

TEST_F(Hostile_Name_Test, SafeNamesResolveInsideInAnyLetterCase) {
  std::filesystem::create_directories(game + "/Save");
  Write(game + "/Save/Slot01.sav", "x");
  // The link's target is relative and is resolved from the folder that holds the link, which makes
  // it game/Save.
  symlink("Save", (game + "/in_link").c_str());
  struct Case {
    const char* name;
    std::string path;
  };
  // Parts that exist take their spelling on disk, so save/SLOT01.SAV gives Save/Slot01.sav; parts
  // that do not, like new/x.txt, keep the given one. The empty name gives the game folder, which
  // leaves an empty result free to mean refused.
  const Case cases[] = {
      {"save/SLOT01.SAV", game + "/Save/Slot01.sav"},
      {"Save\\new\\x.txt", game + "/Save/new/x.txt"},
      {"in_link/Slot01.sav", game + "/Save/Slot01.sav"}, // the folder the link leads to, as it is opened
      {"in_link", game + "/in_link"},                    // a last part stays the link itself
      {"a//b", game + "/a/b"},
      {"\xE8\xA1\xA8.txt", game + "/\xE8\xA1\xA8.txt"}, // a name with a kanji in UTF-8
      {"", game},
  };
  for (const Case& c : cases) EXPECT_EQ(Safe_Game_Path(c.name), c.path) << c.name;
  // A parent part cancels the part before it. In Data/../../x the second one has nothing left to
  // cancel, and the whole result is empty rather than x.
  EXPECT_EQ(Collapse_Parent_Parts("Data/../Shot.png"), "Shot.png");
  EXPECT_EQ(Collapse_Parent_Parts("Data\\a\\..\\b.png"), "Data/b.png");
  EXPECT_EQ(Collapse_Parent_Parts("Data/../../x"), "");
  // One parent part is accepted, with the same outcome as collapsing Data/../Shot.png; a second
  // one climbs out and gives an empty path.
  EXPECT_EQ(Graphic_Path("../Shot.png"), game + "/Shot.png");
  EXPECT_EQ(Graphic_Path("../../x.png"), "");
}
