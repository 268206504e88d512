// The launcher's main window in-process on the headless harness, over a
// configuration home of the test's own (LaunchHome): made as the program
// makes it, and taken down with the node tables and the spawn hooks at the
// end of the test.
#pragma once

#include "common/core/W_Vars.h"
#include "launcher/HvLaunch.h"
#include "launcher/Nodes.h"
#include "launcher/Spawn.h"
#include "platform/Testing.h"
#include "tests/launcher/LaunchHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace hvtest {

class LauncherTest : public ::testing::Test {
protected:
    // The harness started and the home made with HV_CFG.INI `cfg`; what
    // the window is to find at its start can be written into it before
    // OpenWindow.
    void MakeHome(const std::string& cfg) {
        hv::harness::Start();
        home = std::make_unique<LaunchHome>(cfg);
    }
    // The main window made with the spawn hooks given, as node number the
    // launcher's own.
    void OpenWindow(hv::SpawnHooks hooks) {
        hv::SetSpawnHooks(std::move(hooks));
        hv::NodeNum = hv::NT_LauncherNode;
        app = std::make_unique<hv::TApp>("C_test");
        app->InitMainWindow();
        win = static_cast<hv::TWin*>(app->MakeWindow(app->MainWindow));
        ASSERT_TRUE(win);
        app->MainWindow = win;
        hv::harness::RunUntilIdle();
    }
    // What is queued handled, the window system reset and the window gone.
    void CloseWindow() {
        hv::harness::RunUntilIdle();
        hv::harness::Reset();
        app.reset();
    }
    // The node tables and the hooks forgotten, the home removed.
    void RemoveHome() {
        hv::DoneNodeTables();
        hv::SetSpawnHooks({});
        home.reset();
    }
    void TearDown() override {
        CloseWindow();
        RemoveHome();
    }
    // Line n (from 1) of the board.
    hv::board::T_SListStruct Line(int n) {
        hv::board::T_SListStruct r;
        win->NodeScroll->GetBlock(n - 1, r);
        return r;
    }

    std::unique_ptr<LaunchHome> home;
    std::unique_ptr<hv::TApp> app;
    hv::TWin* win = nullptr;
};

} // namespace hvtest
