// A windowed test suite on the test's private X server: the server is opened once for the
// suite (with the GL driver kept loaded under the sanitizers, see gl_driver_keep.h) and
// every test asserts that it is there, as xvfb and xauth are dependencies of the tests.
#pragma once

#include <gtest/gtest.h>

#include "host/host_display.h"
#include "launcher/window/gl_driver_keep.h"

namespace launcher_test {

template <class Base = ::testing::Test>
class OnPrivateDisplay : public Base {
 protected:
  static inline host_test::Display display_;
  static void SetUpTestSuite() {
    keep_gl_driver_loaded();
    display_ = host_test::open_display(false);
  }
  static void TearDownTestSuite() { host_test::close_display(display_); }
  static bool on_private_display() { return display_.kind == "xvfb"; }
};

#define ASSERT_ON_PRIVATE_DISPLAY() \
  ASSERT_TRUE(this->on_private_display()) << "no private X server: xvfb and xauth are dependencies"

}  // namespace launcher_test
