#pragma once
// The fixture of the in-process window tests that drive the viewer's main window: the window opened
// as the program opens it, and closed with the application state those tests touch put back.

#include <gtest/gtest.h>
#include <windows.h>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/toolbar.h"
#include "tests/desktop/win/message_pump.h"

namespace cad::desktop::test {

class ViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.window_closing = false;
        window_ = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window_, nullptr);
        update_command_states();
        pump();
    }
    void TearDown() override {
        close_viewer(window_);
        app.window_closing = false;
        app.loading = false;
        app.status_text.clear();
    }
    HWND window_ = nullptr;
};

}  // namespace cad::desktop::test
