// The window tests run the real GTK main loop on a private Xvfb display.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <memory>

#include "quorvex_testing/temp_dir.hpp"
#include "xvfb.hpp"

namespace {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    xvfb_ = std::make_unique<quorvex::window::testing::Xvfb>();
    ASSERT_FALSE(xvfb_->display().empty()) << xvfb_->error();
    // Nothing of the tests may touch the user's own files or desktop session.
    home_ = std::make_unique<quorvex::testing::TempDir>();
    setenv("HOME", home_->path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home_->path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_->path() / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_->path() / "config").c_str(), 1);
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << xvfb_->display();
  }

 private:
  std::unique_ptr<quorvex::window::testing::Xvfb> xvfb_;
  std::unique_ptr<quorvex::testing::TempDir> home_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);  // owned by gtest
  return RUN_ALL_TESTS();
}
