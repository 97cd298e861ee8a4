// A launcher model with online play switched on over a fake lobby server, for the tests of
// the online operations without drawing.
#pragma once

#include <memory>

#include "launcher/fake_netplay.h"
#include "launcher/launcher_fixture.h"

namespace launcher_test {

class NetplayModelFixture : public LauncherFixture {
 public:
  FakeLobbyServer server;
  NetplayOps ops{};
  std::unique_ptr<LauncherModel> model;
  void SetUp() override {
    LauncherFixture::SetUp();
    ops = fake_netplay_ops(&server);
    model = make_model();
    model->offer.netplay_option = 1;
    model->offer.netplay_ops = &ops;
  }
};

}  // namespace launcher_test
