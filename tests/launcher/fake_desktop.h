// Desktop dialogs answered by a test: whether the desktop has dialogs at all, the answer
// every file dialog gives, and a record of what was asked and warned. The real table comes
// back when the object goes.
#pragma once

#include <vector>

#include "platform/file_dialog.h"

namespace launcher_test {

class FakeDesktop {
 public:
  bool available = true;
  platform::DialogAnswer answer;
  std::vector<platform::FileDialogRequest> asked;
  std::vector<platform::MessageRequest> warnings;

  explicit FakeDesktop(bool has_dialogs = true) : available(has_dialogs) {
    platform::FileDialogTable t;
    auto file = [this](const platform::FileDialogRequest& r) {
      asked.push_back(r);
      return answer;
    };
    t.open_file = file;
    t.save_file = file;
    t.select_folder = file;
    t.message_box = [this](const platform::MessageRequest& r) {
      warnings.push_back(r);
      return platform::DialogStatus::kChosen;
    };
    t.available = [this] { return available; };
    previous_ = platform::file_dialog_set_table(t);
  }
  ~FakeDesktop() { platform::file_dialog_set_table(previous_); }
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

 private:
  platform::FileDialogTable previous_;
};

}  // namespace launcher_test
