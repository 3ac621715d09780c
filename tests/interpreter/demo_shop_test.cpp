// The demo's shop, headless: the shopkeeper's script (its messages and
// pictures left out) reads the price and the stock, takes a typed name
// (the entry starts empty) and writes it and the new stock into the
// changeable database.
#include "scripted_input.h"

#include "data/database.h"
#include "data/game_settings.h"
#include "support/demo_game.h"
#include "variables/variable_store.h"

namespace {

struct Demo_Shop_Test : Scripted_Input_Test {
  void SetUp() override {
    Scripted_Input_Test::SetUp();
    The_User_Database = Demo_Database(Db_Kind_User);
    The_Changeable_Database = Demo_Database(Db_Kind_Changeable);
    The_Game_Settings.text_encoding = 1;
    The_Game_Settings.word_settings.resize(size_t(Word_Setting_Count));
    The_Game_Settings.word_settings[size_t(Word_Data_Version)] = 250;
  }
  // The shopkeeper's commands without the messages and the pictures that
  // frame the entry, which need the window and the game's images.
  static Script Shop_Script() {
    Map_Data house = Demo_Map(1);
    Script s;
    for (const Map_Event_Data& e : house.events)
      if (e.head.id == Demo_Shop_Event)
        for (const Event_Command& c : e.pages[0].commands)
          if (c.Code() != 101 && c.Code() != 150) s.commands.push_back(c);
    return s;
  }
};

} // namespace

TEST_F(Demo_Shop_Test, AShopperTypesANameAndBuysALantern) {
  Script shop = Shop_Script();
  ASSERT_GT(shop.commands.size(), 5u);
  for (const char* name : {"Ann", "Bo"}) {
    Start_Main(shop);
    Frames(2);
    ASSERT_NE(Main().Text_Entry_Handle, 0) << "the name entry is open";
    // The entry starts empty, not with the last buyer's name.
    Text_Input_Script_Text(name);
    Frame();
    Tap(Key_Return);
    Frames(2);
    EXPECT_FALSE(Main().Is_Running());
    EXPECT_EQ(The_Variable_Store.Get_String(Demo_Shop_Name_String), name);
    EXPECT_EQ(The_Changeable_Database.Read_String(Demo_Shop_Type, 0, 1), name);
  }
  EXPECT_EQ(The_Variable_Store.Get_Number(Demo_Shop_Price_Variable), 40);
  EXPECT_EQ(The_Changeable_Database.Read_Number(Demo_Shop_Type, 0, 0), Demo_Shop_Start_Stock - 2);
  EXPECT_EQ(The_Variable_Store.Get_Number(Demo_Shop_Stock_Variable), Demo_Shop_Start_Stock - 2);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

TEST_F(Demo_Shop_Test, ACancelledNameBuysNothingAndAnEmptyStallIsSoldOut) {
  Script shop = Shop_Script();
  // Escape at the name entry: no lantern sold, nobody's name written.
  Start_Main(shop);
  Frames(2);
  ASSERT_NE(Main().Text_Entry_Handle, 0);
  Tap(Key_Escape);
  Frames(2);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_EQ(The_Changeable_Database.Read_Number(Demo_Shop_Type, 0, 0), Demo_Shop_Start_Stock);
  EXPECT_EQ(The_Changeable_Database.Read_String(Demo_Shop_Type, 0, 1), "nobody");
  // Every lantern sold: the next shopper gets no name entry, and the stock stays at 0.
  for (int bought = 0; bought < Demo_Shop_Start_Stock; ++bought) {
    Start_Main(shop);
    Frames(2);
    ASSERT_NE(Main().Text_Entry_Handle, 0) << bought;
    Tap(Key_Return);
    Frames(2);
    EXPECT_FALSE(Main().Is_Running()) << bought;
  }
  EXPECT_EQ(The_Changeable_Database.Read_Number(Demo_Shop_Type, 0, 0), 0);
  Start_Main(shop);
  Frames(2);
  EXPECT_EQ(Main().Text_Entry_Handle, 0) << "sold out: no name is asked";
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_EQ(The_Changeable_Database.Read_Number(Demo_Shop_Type, 0, 0), 0);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}
