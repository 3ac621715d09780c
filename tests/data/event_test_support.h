// Shared helpers of the event, map, common-event and tile-set tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/cursor.h"
#include "data/file_layer.h"
#include "platform/message_box.h"
#include "platform/process.h"

// Gives the data-file cursor a copy of fixture bytes, with UTF-8 strings.
inline void Attach_Fixture(const std::string& bytes, bool utf8 = true) {
  Data_File_Cursor.Attach(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  Data_File_Cursor.utf8 = utf8 ? 1 : 0;
}

// A fresh temporary folder per test, message boxes recorded, exits thrown.
class Event_Files_Test : public ::testing::Test {
protected:
  struct Exit_Called {
    int code;
  };
  std::filesystem::path folder;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder =
        std::filesystem::temp_directory_path() / (std::string("event_files_") + std::to_string(getpid()) +
                                                  "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    File_Set_Game_Folder(folder.string()); // the files are the game's
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
    Process_Set_Exit_Hook([](int code) { throw Exit_Called{code}; });
  }
  void TearDown() override {
    Process_Set_Exit_Hook(nullptr);
    Message_Box_Clear_Recorded();
    Message_Box_Record(false);
    Data_File_Cursor.Release();
    File_Layer_Term();
    std::filesystem::remove_all(folder);
  }
  std::string Path(const std::string& name) const { return (folder / name).string(); }
  size_t Boxes() const { return Message_Box_Recorded().size(); }
  std::string Last_Box_Text() const {
    return Message_Box_Recorded().empty() ? std::string() : Message_Box_Recorded().back().text;
  }
};
