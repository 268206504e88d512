// Shared setup of the platform tests: the headless harness, and a plain
// test window whose paint and messages a test can script.
#pragma once

#include "platform/Testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace hv::test {

class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override { harness::Start(); }
    void TearDown() override { harness::Reset(); }
};

// A window with no class background whose Paint and message handling a
// test supplies.
class ScriptWindow : public TWindow {
public:
    ScriptWindow(TWindow* parent, std::string_view title, DWORD style, int x, int y, int w, int h,
                 UINT classStyle = 0, bool background = false)
        : TWindow(parent, title), classStyle_(classStyle), background_(background) {
        Attr.Style = style;
        Attr.X = x;
        Attr.Y = y;
        Attr.W = w;
        Attr.H = h;
    }
    std::function<void(HDC, PAINTSTRUCT&)> onPaint;
    std::function<bool(TMessage&)> onMessage; // true: handled
    std::vector<TMessage> seen;
    int paints = 0;

    std::string GetClassName() override {
        return "TESTWIN" + std::to_string(classStyle_) + (background_ ? "B" : "N");
    }
    void GetWindowClass(WNDCLASS& wc) override {
        wc.style = classStyle_;
        wc.hbrBackground = background_ ? GetSysColorBrush(COLOR_WINDOW) : HBRUSH{};
    }
    void Paint(HDC dc, PAINTSTRUCT& ps) override {
        ++paints;
        if (onPaint)
            onPaint(dc, ps);
    }
    void WndProc(TMessage& msg) override {
        seen.push_back(msg);
        if (onMessage && onMessage(msg))
            return;
        TWindow::WndProc(msg);
    }
    int Count(UINT msg) const {
        int n = 0;
        for (const TMessage& m : seen)
            n += m.Message == msg;
        return n;
    }

private:
    UINT classStyle_;
    bool background_;
};

inline ScriptWindow* MakeTop(int w = 200, int h = 150, UINT classStyle = 0, bool background = false) {
    auto* win = new ScriptWindow(nullptr, "Test", WS_POPUP | WS_VISIBLE, 0, 0, w, h, classStyle, background);
    EXPECT_TRUE(win->Create());
    return win;
}

} // namespace hv::test
