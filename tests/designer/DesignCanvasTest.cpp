// The design objects on the easel: their drawing by inversion and their
// finished looks, hit tests, the mouse protocol with its dialogs, the design
// list, the canvas's modes, pictures and design files.
#include "tests/designer/DesignerFixture.h"

#include "common/core/BmpFile.h"
#include "tools/gifgen/Scenes.h"

#include <array>
#include <functional>

namespace hv {
namespace {

using hvtest::DesignerTest;

// Expected values for harness::Pixel that are fixed as RGB; colours that belong to the palette are
// asked for through GetPalRGB instead.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(192, 192, 192);

// Tests share the designer's globals (GridLock, Border, Interior, EntList) with the code they
// exercise, so a test that depends on one of these sets it itself. Objects arrive either through
// the mouse with Drag, which runs the whole protocol and its dialogs, or directly through Placed,
// which bypasses both.
class CanvasTest : public DesignerTest {
protected:
    // The designer in Draw mode with the tool `tool`, the grid step 1.
    TWin* OpenWithTool(UINT tool) {
        TWin* w = Open();
        // With a step of 1, positions reach the objects unrounded, so the tests can expect exact
        // coordinates. Left alone the step is 4, as the grid test shows, and a drag to 150, 130
        // would end elsewhere.
        GridLock = 1;
        Command(w, tool);
        return w;
    }
    HWND Easel(TWin* w) const { return w->Easle->HWindow; }
    // An object's corners, to compare whole: X1, Y1, X2, Y2.
    static std::array<int, 4> Corners(const DesProto* o) { return {o->X1, o->Y1, o->X2, o->Y2}; }
    // A drag with the left button from (x1, y1) to (x2, y2) over `steps`.
    void Drag(TWin* w, int x1, int y1, int x2, int y2, int steps = 4) {
        harness::AdvanceClock(1000); // no double click with the press before
        harness::MouseDown(Easel(w), x1, y1);
        harness::RunUntilIdle();
        // Counting from 1 to `steps` makes the last move land exactly on (x2, y2), whatever the
        // integer division drops on the way. From 100 to 40 in four steps x goes 85, 70, 55, 40.
        // The queue is run dry after each move, so each one is handled before the next is sent.
        for (int i = 1; i <= steps; ++i) {
            harness::MouseMove(Easel(w), x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
            harness::RunUntilIdle();
        }
        harness::MouseUp(Easel(w), x2, y2);
        harness::RunUntilIdle();
    }
    harness::Image Surface(TWin* w) { return harness::SurfaceImage(Easel(w)); }
    // Draws on the easel's own device as the canvas does.
    void OnEasel(TWin* w, const std::function<void()>& f) {
        HDC dc = GetDC(Easel(w));
        // The objects' Draw takes no device argument; it draws on the one set here. It must
        // therefore be set before `f` runs, and it is cleared again below so that no later drawing
        // goes to a released handle.
        SetDC(dc);
        f();
        ReleaseDC(Easel(w), dc);
        SetDC(HDC{});
    }
    template <class T>
    T* Placed(int x1, int y1, int x2, int y2, HWND easel) {
        auto obj = std::make_unique<T>(easel);
        obj->X1 = int16_t(x1);
        obj->Y1 = int16_t(y1);
        obj->X2 = int16_t(x2);
        obj->Y2 = int16_t(y2);
        // These flags put the object in the state of one whose placing is finished, so it takes
        // part in painting, picking and saving without any mouse input.
        obj->Planted = obj->Active = obj->Added = true;
        T* raw = obj.get();
        // release() gives up ownership at the call, which is why the plain pointer is taken
        // beforehand. It is good only as long as the list keeps the object.
        EXPECT_TRUE(AppendList(obj.release()));
        return raw;
    }
};

TEST_F(CanvasTest, RectanglesStopAtEightByEight) {
    TWin* w = OpenWithTool(kDesRect);
    // The drag runs up and to the left, past the anchor. The first corner stays at 100, 100 and
    // the second stops at 108, 108, so a rectangle neither turns inside out nor shrinks to
    // nothing.
    Drag(w, 100, 100, 40, 30);
    // Slot 0 of the list holds the design's frame, so an otherwise empty design counts 1 and the
    // first object drawn sits in slot 1. The counts in the other tests follow the same rule.
    ASSERT_EQ(ListCount(), 2u);
    DesProto* box = EntList[1];
    EXPECT_EQ(Corners(box), (std::array{100, 100, 108, 108}));
    EXPECT_EQ(box->FC, Border);
    EXPECT_TRUE(box->Added && box->Active);

    // Resized again by its corner, moved by its first corner.
    Drag(w, 108, 108, 150, 130);
    EXPECT_EQ(box->X2, 150);
    EXPECT_EQ(box->Y2, 130);
    // Pulling the first corner shifts the whole box by the same distance, here -40, -30: the
    // second corner goes from 150, 130 to 110, 100. The count stays at 2, so neither of these
    // drags started a new rectangle.
    Drag(w, 100, 100, 60, 70);
    EXPECT_EQ(Corners(box), (std::array{60, 70, 110, 100}));
    EXPECT_EQ(ListCount(), 2u);
}

TEST_F(CanvasTest, TheRubberBandDrawnTwiceRestoresTheSurface) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    Library({});
    for (int kind : {kDesFrame, kDesLine, kDesRect, kDesFillRect, kDesEllipse, kDesFillEllipse, kDesLBox, kDesTBox,
                     kDesBitMap, kDesIndent, kDesExtrude, kDesBevel, kDesIBox, kDesPlainButton}) {
        // The object is never appended to the list, so the canvas does not paint it; whatever
        // appears on the surface comes from the two explicit Draw calls.
        std::unique_ptr<DesProto> obj = MakeDesObject(kind, Easel(w));
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->GetType(), kind);
        obj->X1 = 60;
        obj->Y1 = 70;
        obj->X2 = 150;
        obj->Y2 = 140;
        obj->Planted = obj->Active = true;
        obj->Selected = true;
        if (auto* t = dynamic_cast<DesTextBase*>(obj.get()))
            t->BoxText = "Quay";
        const harness::Image before = Surface(w);
        OnEasel(w, [&] { obj->Draw(); });
        // Without this check a Draw that did nothing at all would pass the comparison after the
        // second call.
        EXPECT_NE(Surface(w), before) << kind;
        OnEasel(w, [&] { obj->Draw(); });
        // Texts are not inverted: the outline's text stays until repainted.
        if (kind != kDesTBox && kind != kDesLBox) {
            EXPECT_EQ(Surface(w), before) << kind;
        }
        // A repaint wipes the text left behind by the text kinds, since the list does not know the
        // object. Each kind thus takes its `before` image from a clean easel.
        w->Easle->Invalidate(false);
        harness::RunUntilIdle();
    }
}

TEST_F(CanvasTest, ResizingRedrawsOnlyAroundTheCornerYetLeavesNoTrace) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    for (int kind : {kDesRect, kDesBevel, kDesFrame, kDesIBox}) {
        std::unique_ptr<DesProto> obj = MakeDesObject(kind, Easel(w));
        obj->X1 = 80;
        obj->Y1 = 80;
        obj->X2 = 160;
        obj->Y2 = kind == kDesIBox ? 104 : 150;
        obj->Planted = obj->Active = obj->Selected = true;
        const harness::Image base = Surface(w);
        // An input box is taken hold of 11 pixels above its bottom edge, at y 93, where the other
        // kinds are grabbed right at their second corner, y 150.
        const int cornerY = kind == kDesIBox ? 104 - 11 : 150;
        // The resting outline, then its corner dragged about in small steps:
        // each step redraws only a clipped area around the corner.
        OnEasel(w, [&] {
            obj->Draw();
            obj->MouseDown(160, cornerY);
            // The path makes the object grow and shrink in both directions, creeps by one pixel
            // from 140, 130 to 141, 131 and ends with a leap to 300, 90, so the old and new corner
            // areas are sometimes overlapping and sometimes far apart.
            for (auto [x, y] : {std::pair{170, 160}, {190, 120}, {120, 200}, {100, 100}, {230, 230}, {140, 130},
                                {141, 131}, {300, 90}})
                obj->MouseMove(x, y);
        });
        // No button-up is sent, so the object is still in the middle of its drag. Were Active
        // still set, the press would have missed the corner and the moves would have proved
        // nothing.
        EXPECT_FALSE(obj->Active);
        // Taking the last outline off must give the easel back untouched.
        OnEasel(w, [&] { obj->Draw(); });
        const harness::Image after = Surface(w);
        // `differ` counts every changed pixel, but only the first three are reported by position,
        // which keeps a badly broken outline from flooding the output.
        int differ = 0;
        for (int y = 0; y < after.height; ++y)
            for (int x = 0; x < after.width; ++x)
                if (after.At(x, y) != base.At(x, y) && differ++ < 3)
                    ADD_FAILURE() << "kind " << kind << " leaves a trace at " << x << "," << y;
        EXPECT_EQ(differ, 0) << kind;
    }
}

TEST_F(CanvasTest, ATextRegionIsTwentyFourHighAndFitsItsText) {
    TWin* w = OpenWithTool(kDesTBox);
    // Answers are queued before the drag because the dialog opens while the drag is being handled;
    // they are handed out in order, one per dialog.
    harness::SetDialogAnswers({"Harbour"});
    // Dialogs() returns what was logged since its last call, so calling it and dropping the result
    // starts the count afresh. The sizes checked afterwards then cover only the drag.
    Dialogs();
    Drag(w, 100, 100, 200, 160);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log, "\"Harborvue Designer - Caption\""));
    EXPECT_TRUE(Has(log, "Display Text:"));
    ASSERT_EQ(ListCount(), 2u);
    auto* t = dynamic_cast<DesTBox*>(EntList[1]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->BoxText, "Harbour");
    EXPECT_EQ(t->Y2 - t->Y1, 24);
    // The expected width is measured on the easel's own device with the font selected there,
    // rather than written down as a number, so the test does not depend on the metrics of the
    // installed font.
    OnEasel(w, [&] {
        T_SetFont(T_Fnt_SYS);
        EXPECT_EQ(t->X2 - t->X1, T_StringWidth("Harbour"));
        DisposeFont();
    });

    // A box dragged to the left of its anchor is right-aligned there.
    Command(w, kDesTBox);
    harness::SetDialogAnswers({"Quay"});
    Drag(w, 300, 200, 250, 200);
    ASSERT_EQ(ListCount(), 3u);
    auto* left = dynamic_cast<DesTBox*>(EntList[2]);
    // The corners are not put in order: X2 may be smaller than X1, with the anchor at 300 kept in
    // X1. Code that works out a text's width or area must allow for this.
    EXPECT_LT(left->X2, left->X1);
    EXPECT_EQ(left->X1, 300);
    EXPECT_EQ(left->Y2 - left->Y1, 24);
}

TEST_F(CanvasTest, DeSelectTakesTheCurrentColours) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    auto* box = Placed<DesFillRect>(40, 40, 80, 80, Easel(w));
    box->FC = 1;
    box->BC = 15;
    Border = 12;
    Interior = 3;
    box->Selected = true;
    // Deselecting is the moment at which an object gives up its own colours, here 1 and 15, for
    // the globals Border and Interior. Tests that pick another object rely on the same effect.
    box->DeSelect();
    EXPECT_FALSE(box->Selected);
    EXPECT_EQ(box->FC, 12);
    EXPECT_EQ(box->BC, 3);
    // The repaint happens here. The two points read next lie on the left edge, which shows the
    // border colour, and well inside, which shows the filling.
    harness::RunUntilIdle();
    EXPECT_EQ(harness::Pixel(Easel(w), 40, 60), GetPalRGB(12));
    EXPECT_EQ(harness::Pixel(Easel(w), 60, 60), GetPalRGB(3));
}

TEST_F(CanvasTest, FinishedLooks) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    auto* button = Placed<DesPlainButton>(20, 200, 120, 230, Easel(w));
    button->BoxText = "OK";
    // Colour 4 is set only to show that it is not used: painting puts FC back to 0, and the scan
    // of the face below must find no pixel in this colour.
    button->FC = 4;
    auto* wide = Placed<DesIBox>(150, 200, 190, 224, Easel(w));
    auto* narrow = Placed<DesIBox>(150, 250, 165, 274, Easel(w));
    auto* indent = Placed<DesIndent>(200, 60, 240, 100, Easel(w));
    w->Easle->Invalidate(false);
    harness::RunUntilIdle();
    const HWND e = Easel(w);

    // The button: black border with open corners, raised rings, grey face, a black caption.
    EXPECT_EQ(button->FC, 0);
    EXPECT_EQ(harness::Pixel(e, 20, 200), GetPalRGB(7)); // the corner stays open
    EXPECT_EQ(harness::Pixel(e, 60, 200), kBlack);
    EXPECT_EQ(harness::Pixel(e, 60, 201), kWhite);
    EXPECT_EQ(harness::Pixel(e, 60, 229), GetPalRGB(8));
    EXPECT_EQ(harness::Pixel(e, 30, 210), GetPalRGB(7));
    int black = 0, red = 0;
    // The scan keeps clear of the outline and the rings, so the black pixels it finds belong to
    // the caption. The bound of 10 is loose because the exact shape of the letters depends on the
    // font.
    for (int y = 203; y < 228; ++y)
        for (int x = 23; x < 118; ++x) {
            black += harness::Pixel(e, x, y) == kBlack;
            red += harness::Pixel(e, x, y) == GetPalRGB(4);
        }
    EXPECT_GT(black, 10);
    EXPECT_EQ(red, 0);

    // Input boxes: a cell per 8 pixels beyond the first 8.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(harness::Pixel(e, 150 + 8 * i + 4, 202), GetPalRGB(7)) << i;
    // The box is 40 wide, so it has (40 - 8) / 8 = 4 cells, probed at x 154, 162, 170 and 178. A
    // fifth would be at 186, and there the field must be blank.
    EXPECT_EQ(harness::Pixel(e, 150 + 8 * 4 + 4, 202), kWhite);
    EXPECT_EQ(harness::Pixel(e, 150, 200), kBlack);        // the field's outline
    EXPECT_EQ(harness::Pixel(e, 149, 210), GetPalRGB(8));  // the sunken edge outside it
    EXPECT_EQ(harness::Pixel(e, 191, 210), kWhite);
    EXPECT_EQ(harness::Pixel(e, 154, 252), kWhite);        // 15 wide: no cells
    // Painting must leave the stored widths alone: 15 and 40 come out as they went in, not rounded
    // to whole cells.
    EXPECT_EQ(narrow->X2 - narrow->X1, 15);
    EXPECT_EQ(wide->X2 - wide->X1, 40);

    // The indented frame: dark at top and left, light at bottom and right.
    EXPECT_EQ(harness::Pixel(e, 220, 60), GetPalRGB(8));
    EXPECT_EQ(harness::Pixel(e, 200, 80), GetPalRGB(8));
    EXPECT_EQ(harness::Pixel(e, 220, 100), kWhite);
    EXPECT_EQ(harness::Pixel(e, 240, 80), kWhite);
    // Compared with the number itself and not with kDesIndent, so that giving the kind another
    // number fails here.
    EXPECT_EQ(indent->GetType(), 240);
}

// A point and whether the object under test should claim it.
struct HitCase {
    int x, y;
    bool hit;
};

TEST_F(CanvasTest, ALinesHitBandIsTenWideAndEndsAtItsEnds) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    auto* line = Placed<DesLine>(50, 100, 150, 100, Easel(w));
    // Both ranges are half open. Around y 100 the band takes rows 95 to 104, ten in all, and
    // leaves out 94 and 105; along the line x 50 still hits while the end point 150 does not.
    for (HitCase c : {HitCase{100, 95, true}, {100, 104, true}, {100, 94, false}, {100, 105, false},
                      {50, 100, true}, {49, 100, false}, {149, 100, true}, {150, 100, false}})
        EXPECT_EQ(line->PointOnObject(c.x, c.y), c.hit) << c.x << "," << c.y;
    // A diagonal line: the band follows it.
    auto* slope = Placed<DesLine>(0, 0, 100, 100, Easel(w));
    EXPECT_TRUE(slope->PointOnObject(50, 50));
    EXPECT_TRUE(slope->PointOnObject(53, 50));
    EXPECT_FALSE(slope->PointOnObject(60, 50));
    // This point lies on the extension of the line but before its first end, so nearness to the
    // infinite line is not enough for a hit.
    EXPECT_FALSE(slope->PointOnObject(-3, -3));
}

TEST_F(CanvasTest, HitTestsOfTheOtherKinds) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    auto* rect = Placed<DesRect>(100, 100, 200, 160, Easel(w));
    auto* fill = Placed<DesFillRect>(100, 100, 200, 160, Easel(w));
    auto* frame = Placed<DesFrame>(100, 100, 200, 160, Easel(w));
    auto* text = Placed<DesTBox>(100, 100, 160, 124, Easel(w));
    // At y 130, halfway down, only the left edge at x 100 can decide. It is hit from 96 to 103,
    // eight pixels, and the inside of an unfilled rectangle is not part of it.
    for (HitCase c : {HitCase{96, 130, true}, {103, 130, true}, {104, 130, false}, {95, 130, false}})
        EXPECT_EQ(rect->PointOnObject(c.x, c.y), c.hit) << c.x;
    EXPECT_TRUE(fill->PointOnObject(150, 130));
    // A filled rectangle reaches two pixels beyond its corners: 98 hits and 97 misses.
    EXPECT_TRUE(fill->PointOnObject(98, 98));
    EXPECT_FALSE(fill->PointOnObject(97, 130));
    EXPECT_TRUE(frame->PointOnObject(150, 110)); // the title bar
    // Since the frame does not claim its client area, a click there is free to reach the objects
    // drawn inside it.
    EXPECT_FALSE(frame->PointOnObject(150, 140)); // the client area
    EXPECT_TRUE(text->PointOnObject(95, 110));
    // The margin of a text is not the same on all sides: five pixels left of it still hit, three
    // below its bottom edge at 124 do not.
    EXPECT_FALSE(text->PointOnObject(150, 127));
    // No picture has been loaded and no corners set, so the object must not claim even the origin.
    DesBitMap none(Easel(w));
    EXPECT_FALSE(none.PointOnObject(0, 0));
}

TEST_F(CanvasTest, AClickWithoutDragDiscardsTextsBannersAndButtonsWithoutADialog) {
    TWin* w = OpenWithTool(kDesTBox);
    Dialogs();
    for (UINT tool : {UINT(kDesTBox), UINT(kDesLBox), UINT(kDesPlainButton)}) {
        Command(w, tool);
        harness::AdvanceClock(1000);
        harness::Click(Easel(w), 120, 120);
        harness::RunUntilIdle();
        EXPECT_EQ(ListCount(), 1u) << tool;
        // After the discard the canvas still holds an object of the tool, unplanted, so the next
        // press can start placing at once without choosing the tool again.
        ASSERT_NE(w->Easle->ActiveDes, nullptr);
        EXPECT_FALSE(w->Easle->ActiveDes->Planted) << tool;
    }
    EXPECT_TRUE(Dialogs().empty());
}

TEST_F(CanvasTest, AnInputBoxUnderSixteenPixelsIsDiscarded) {
    TWin* w = OpenWithTool(kDesIBox);
    Dialogs();
    // Ten pixels wide is below the minimum of 16, so the box is dropped before it asks for a name:
    // the list stays at 1 and no dialog is logged.
    Drag(w, 100, 100, 110, 100);
    EXPECT_EQ(ListCount(), 1u);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_FALSE(w->Easle->ActiveDes->Planted);
    // Wide enough, it asks for its control name, in upper case.
    harness::SetDialogAnswers({"user name"});
    Drag(w, 100, 100, 160, 100, 8);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log, "\"Harborvue Designer - Controls\""));
    ASSERT_EQ(ListCount(), 2u);
    auto* box = dynamic_cast<DesIBox*>(EntList[1]);
    EXPECT_EQ(box->BoxText, "USER NAME");
    EXPECT_GE(box->X2 - box->X1, 16);
}

TEST_F(CanvasTest, ButtonsAskForTheirIdThenTheirCaption) {
    TWin* w = OpenWithTool(kDesPlainButton);
    // Used up in order: the blank id of the first drag; "ok" and " go " as id and caption of the
    // second; " go " and "Go on" in the first double click; the cancels in the second. An id is
    // trimmed and put in upper case, so " go " becomes "GO", while a caption keeps its blanks and
    // its case.
    harness::SetDialogAnswers({"   ", "ok", " go ", " go ", "Go on", "<cancel>", "<cancel>"});
    Dialogs();
    // A blank id discards the button; the caption is never asked for.
    Drag(w, 100, 100, 160, 130);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log, "\"Harborvue Designer - Button ID\""));
    EXPECT_EQ(ListCount(), 1u);
    // Then an id and a caption: the button is placed.
    Drag(w, 100, 100, 160, 130);
    log = Dialogs();
    ASSERT_EQ(log.size(), 2u);
    ASSERT_EQ(ListCount(), 2u);
    auto* b = dynamic_cast<DesPlainButton*>(EntList[1]);
    EXPECT_EQ(b->ButtonID, "OK");
    EXPECT_EQ(b->BoxText, " go ");
    // A double click edits both; Cancel keeps them.
    harness::AdvanceClock(1000);
    // The point is the middle of the button, which spans 100 to 160 and 100 to 130. The clock was
    // moved on first so that this press is not counted together with the earlier ones.
    harness::DoubleClick(Easel(w), 130, 115);
    harness::RunUntilIdle();
    EXPECT_EQ(b->ButtonID, "GO");
    EXPECT_EQ(b->BoxText, "Go on");
    harness::AdvanceClock(1000);
    harness::DoubleClick(Easel(w), 130, 115);
    harness::RunUntilIdle();
    EXPECT_EQ(b->ButtonID, "GO");
    EXPECT_EQ(b->BoxText, "Go on");
}

TEST_F(CanvasTest, BannersAskForTheFontThenTheText) {
    TWin* w = OpenWithTool(kDesLBox);
    // The answer to the font dialog carries face, points, weight and italic, in that order, and
    // the checks below read them back one by one.
    harness::SetDialogAnswers({"Arial,30,700,1", "Welcome"});
    Dialogs();
    // A level drag gives only the width. The height of 30 checked below can therefore come from
    // nothing but the font.
    Drag(w, 60, 60, 200, 60);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 2u);
    ASSERT_EQ(ListCount(), 2u);
    auto* b = dynamic_cast<DesLBox*>(EntList[1]);
    EXPECT_EQ(b->FaceName, "Arial");
    EXPECT_EQ(b->Points, 30);
    EXPECT_EQ(b->Weight, 700);
    EXPECT_EQ(b->Italic, 1);
    EXPECT_EQ(b->BoxText, "Welcome");
    EXPECT_EQ(b->Y2 - b->Y1, 30); // its height follows the font
    // A cancelled font dialog discards the banner.
    Command(w, kDesLBox);
    // The first banner used up both answers, so this font dialog finds none waiting, which here
    // amounts to a cancel.
    Drag(w, 60, 160, 200, 160);
    EXPECT_EQ(ListCount(), 2u);
}

TEST_F(CanvasTest, GrabbingALineByItsFirstEndExchangesTheEnds) {
    TWin* w = OpenWithTool(kDesLine);
    Drag(w, 60, 60, 120, 100);
    ASSERT_EQ(ListCount(), 2u);
    auto* line = dynamic_cast<DesLine*>(EntList[1]);
    EXPECT_EQ(line->X2, 120);
    EXPECT_EQ(line->Mx, 90);
    EXPECT_EQ(line->My, 80);
    // The end that is pulled becomes the second one. The line from 60, 60 to 120, 100 is first
    // turned round to start at 120, 100, and its new second end then follows the mouse to 80, 200.
    Drag(w, 60, 60, 80, 200);
    EXPECT_EQ(Corners(line), (std::array{120, 100, 80, 200}));
    // By its midpoint it moves whole.
    Drag(w, line->Mx, line->My, line->Mx + 10, line->My - 20);
    EXPECT_EQ(Corners(line), (std::array{130, 80, 90, 180}));
    EXPECT_EQ(ListCount(), 2u);
}

TEST_F(CanvasTest, DeleteEntKeepsTheFrameAndTheOthersOrder) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    DesProto* a = Placed<DesRect>(1, 1, 20, 20, Easel(w));
    DesProto* b = Placed<DesLine>(1, 1, 20, 20, Easel(w));
    DesProto* c = Placed<DesEllipse>(1, 1, 20, 20, Easel(w));
    DesProto* frame = EntList[0];
    // A request to delete the frame is ignored: all four entries remain and slot 0 is unchanged.
    Message(w, WM_DELETEENT, 0, PtrToParam(frame));
    ASSERT_EQ(ListCount(), 4u);
    EXPECT_EQ(EntList[0], frame);
    Message(w, WM_DELETEENT, 0, PtrToParam(b));
    ASSERT_EQ(ListCount(), 3u);
    EXPECT_EQ(EntList[0], frame);
    EXPECT_EQ(EntList[1], a);
    EXPECT_EQ(EntList[2], c);
    // The entries behind the deleted one move up, so the ellipse goes from slot 3 to slot 2 and
    // the slot it left is cleared, not kept as a second pointer to the same object.
    EXPECT_EQ(EntList[3], nullptr);
}

TEST_F(CanvasTest, EditModePicksTheTopmostObjectDragsItAndDeletesItWithTheKey) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    Border = 1;
    auto* under = Placed<DesFillRect>(60, 60, 140, 140, Easel(w));
    auto* over = Placed<DesFillRect>(100, 100, 180, 180, Easel(w));
    // The point lies in both squares, and the one appended later wins because it is painted on
    // top.
    harness::Click(Easel(w), 120, 120);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Easle->ActiveDes, over);
    EXPECT_TRUE(over->Selected);
    // Dragged by its first corner.
    Drag(w, 100, 100, 200, 40);
    EXPECT_EQ(over->X1, 200);
    EXPECT_EQ(over->Y1, 40);
    EXPECT_EQ(over->X2, 280);
    // Picking the other deselects the first.
    Border = 6;
    harness::Click(Easel(w), 80, 80);
    harness::RunUntilIdle();
    EXPECT_EQ(w->Easle->ActiveDes, under);
    EXPECT_FALSE(over->Selected);
    EXPECT_EQ(over->FC, 6);
    // The Delete key takes the picked object out of the design, not an icon.
    Library({{0x1000, 1, 2}});
    harness::PressKey(w->HWindow, VK_DELETE);
    harness::RunUntilIdle();
    ASSERT_EQ(ListCount(), 2u);
    EXPECT_EQ(EntList[1], over);
    EXPECT_EQ(w->Easle->ActiveDes, nullptr);
    EXPECT_EQ(T_OpenLibrary().TotalIcons(), 1);
    // The easel shows the design over grey.
    EXPECT_EQ(harness::Pixel(Easel(w), 5, 5), kGrey);
}

TEST_F(CanvasTest, TheGridSnapsThePositionsHandedToTheObjects) {
    TWin* w = Open();
    Command(w, kDesRect);
    ASSERT_EQ(GridLock, 4);
    // Each position goes to the nearest multiple of 4, with halves rounded up: 41 becomes 40, 42
    // becomes 44, 93 becomes 92 and 66 becomes 68.
    Drag(w, 41, 42, 93, 66);
    ASSERT_EQ(ListCount(), 2u);
    EXPECT_EQ(EntList[1]->X1, 40);
    EXPECT_EQ(EntList[1]->Y1, 44);
    EXPECT_EQ(EntList[1]->X2, 92);
    EXPECT_EQ(EntList[1]->Y2, 68);
}

TEST_F(CanvasTest, AFullDesignRefusesTheNextObjectWithAMessage) {
    TWin* w = OpenWithTool(kDesRect);
    // Fills every slot, the frame's included, so that the next object has no place to go.
    while (ListCount() < kEntSlots)
        Placed<DesLine>(1, 1, 2, 2, Easel(w));
    Dialogs();
    Drag(w, 100, 100, 150, 150);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log, "The design is full"));
    EXPECT_EQ(ListCount(), kEntSlots);
    // The refused object must not stay the active one, since it is not in the list and the canvas
    // would be left pointing at it.
    EXPECT_EQ(w->Easle->ActiveDes, nullptr);

    // A button asks to be stored synchronously, from inside its own button-up:
    // it is refused and destroyed while that still runs, and nothing touches it after.
    Command(w, kDesPlainButton);
    harness::SetDialogAnswers({"go", "Go"});
    Drag(w, 100, 100, 160, 130);
    log = Dialogs();
    ASSERT_EQ(log.size(), 3u);
    // Only the third entry is handed to Has: the id and the caption are asked for first, and the
    // refusal comes after both.
    EXPECT_TRUE(Has({log[2]}, "The design is full"));
    EXPECT_EQ(ListCount(), kEntSlots);
    EXPECT_EQ(w->Easle->ActiveDes, nullptr);
}

// --- pictures ----------------------------------------------------------------------------

class PictureTest : public CanvasTest {
protected:
    // A 24-bit picture of w x h in one colour.
    void WritePicture(const std::string& rel, int pw, int ph, uint8_t r) {
        DibImage dib;
        dib.Width = int16_t(pw);
        dib.Height = int16_t(ph);
        dib.BitsPerPixel = 24;
        dib.Bits.assign(size_t(dib.RowBytes()) * size_t(ph), 0);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                // Rows are stepped by RowBytes() and not by width times 3, because the rows of a
                // DIB are padded to a multiple of four bytes: 30 pixels need 90 bytes but take up
                // 92.
                uint8_t* px = dib.Bits.data() + size_t(y) * dib.RowBytes() + size_t(x) * 3;
                px[0] = 200; // blue, green, red
                px[1] = 40;
                // Only red varies between pictures, so a single pixel read from the easel tells
                // which of two equally sized files was loaded.
                px[2] = r;
            }
        home.write(rel, DibFileBytes(dib));
    }
};

TEST_F(PictureTest, APictureIsCopiedIntoThePicturesFolderUnlessTheSameSizeIsThere) {
    WritePicture("BITMAPS/LOGO.BMP", 20, 10, 255);
    WritePicture("ELSEWHERE/LOGO.BMP", 20, 10, 0); // same size, other pixels
    WritePicture("ELSEWHERE/SHIP.BMP", 30, 12, 9);
    const std::string kept = home.read("BITMAPS/LOGO.BMP");
    TWin* w = OpenWithTool(kDesBitMap);
    harness::SetDialogAnswers({home.path("ELSEWHERE/LOGO.BMP")});
    Dialogs();
    Drag(w, 50, 50, 60, 60);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log, "\"Open Compressed BitMap\""));
    EXPECT_EQ(home.read("BITMAPS/LOGO.BMP"), kept); // not copied
    ASSERT_EQ(ListCount(), 2u);
    auto* pic = dynamic_cast<DesBitMap*>(EntList[1]);
    EXPECT_EQ(pic->BMFileName, "LOGO.BMP");
    EXPECT_TRUE(pic->HasImage);
    // The picture's first corner is where the button was let go, not where it was pressed, and its
    // size is that of the file, not that of the drag.
    EXPECT_EQ(pic->X1, 60);
    EXPECT_EQ(pic->X2 - pic->X1, 20);
    EXPECT_EQ(pic->Y2 - pic->Y1, 10);
    EXPECT_EQ(harness::Pixel(Easel(w), 65, 65), RGB(255, 40, 200)); // the one in the folder

    Command(w, kDesBitMap);
    harness::SetDialogAnswers({home.path("ELSEWHERE/SHIP.BMP")});
    // A press and release on one spot is enough for a picture, unlike a text or a button, since
    // its size does not come from the mouse.
    Drag(w, 150, 150, 150, 150);
    EXPECT_EQ(home.read("BITMAPS/SHIP.BMP"), home.read("ELSEWHERE/SHIP.BMP")); // copied
    EXPECT_EQ(ListCount(), 3u);
}

TEST_F(PictureTest, PictureErrorsShowTheirMessagesAndDiscard) {
    home.write("ELSEWHERE/EMPTY.GIF", "");
    home.write("ELSEWHERE/JUNK.GIF", "not a picture at all");
    // A picture whose data ends early is not used either: no made-up rest.
    const std::string gif = gifgen::EncodeGif(gifgen::PhotoPicture(640, 480, 2));
    // Keeps the first six tenths of the file: the header is intact, so the damage only shows once
    // the picture data runs out.
    home.write("ELSEWHERE/CUT.GIF", gif.substr(0, gif.size() * 6 / 10));
    TWin* w = OpenWithTool(kDesBitMap);
    harness::SetDialogAnswers({home.path("ELSEWHERE/EMPTY.GIF"), "OK", home.path("ELSEWHERE/JUNK.GIF"), "OK",
                               home.path("ELSEWHERE/CUT.GIF"), "OK", "<cancel>"});
    Dialogs();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i)
        Drag(w, 50, 50, 60, 60);
    // The capture is ended before the first ASSERT, which would otherwise leave the test with
    // stderr still redirected.
    const std::string console = testing::internal::GetCapturedStderr();
    auto log = Dialogs();
    // Three files with a message each make six entries, and the cancelled fourth dialog is the
    // seventh. The messages are therefore at the odd indexes 1, 3 and 5.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_TRUE(Has({log[1]}, "\"Image Error\": BitMap is Missing or 0 Bytes in Size."));
    EXPECT_TRUE(Has({log[3]}, "\"Image Error\": Cannot use BitMap Image."));
    EXPECT_TRUE(Has({log[5]}, "\"Image Error\": Cannot use BitMap Image."));
    EXPECT_NE(console.find("the picture cannot be loaded: " + home.path("BITMAPS/CUT.GIF") +
                           ": damaged GIF: the file ends early"),
              std::string::npos)
        << console;
    EXPECT_EQ(ListCount(), 1u);
    EXPECT_FALSE(w->Easle->ActiveDes->Planted);
    // The file is copied before it is decoded, so a file that cannot be used still ends up in the
    // pictures folder.
    EXPECT_TRUE(home.exists("BITMAPS/JUNK.GIF")); // the copy stays
}

// --- design files ---------------------------------------------------------------------------

TEST_F(PictureTest, ADesignSavedAndOpenedAgainDrawsTheSamePixels) {
    WritePicture("BITMAPS/LOGO.BMP", 24, 16, 128);
    TWin* w = OpenWithTool(CM_SETEDIT);
    const HWND e = Easel(w);
    Placed<DesFillRect>(110, 60, 160, 90, e)->BC = 12;
    Placed<DesEllipse>(170, 60, 230, 100, e)->FC = 4;
    Placed<DesBevel>(110, 100, 200, 130, e);
    Placed<DesLine>(110, 140, 240, 150, e)->FC = 2;
    Placed<DesTBox>(120, 160, 170, 184, e)->BoxText = "Name:";
    Placed<DesIBox>(175, 160, 235, 184, e)->BoxText = "NAME";
    auto* button = Placed<DesPlainButton>(120, 200, 180, 225, e);
    button->BoxText = "OK";
    button->ButtonID = "OK";
    auto* banner = Placed<DesLBox>(120, 240, 200, 260, e);
    // The quotes inside the text check that they survive a file format which itself puts strings
    // in quotes.
    banner->BoxText = "Harbour \"View\"";
    banner->FaceName = "Arial";
    banner->Points = 20;
    auto* pic = Placed<DesBitMap>(200, 200, 240, 240, e);
    // The name is what the reopened design needs to find the picture again; the pixels for the
    // first image come from the explicit load on the next line.
    pic->BMFileName = "LOGO.BMP";
    ASSERT_TRUE(pic->LoadPicture(home.path("BITMAPS/LOGO.BMP"), nullptr));
    w->Easle->Invalidate(false);
    harness::RunUntilIdle();
    const harness::Image before = Surface(w);

    harness::SetDialogAnswers({home.path("DESIGN/SCREEN.HVD"), "Yes"});
    Command(w, CM_SAVEDESIGN);
    ASSERT_TRUE(home.exists("DESIGN/SCREEN.HVD"));
    EXPECT_EQ(home.read("DESIGN/SCREEN.HVD").substr(0, 12), "HVDESIGN 1\r\n");
    Command(w, CM_NEWFILE);
    ASSERT_EQ(ListCount(), 1u);
    Command(w, CM_SETEDIT);
    // Shows that the easel really was emptied, so the match after opening can only come from the
    // file.
    EXPECT_NE(Surface(w), before);

    // Leaves Edit mode on purpose, so that finding it on afterwards proves that opening a design
    // switches to it.
    Command(w, CM_PAINTPIXELS);
    harness::SetDialogAnswers({home.path("DESIGN/SCREEN.HVD")});
    Command(w, CM_OPENDESIGN);
    // The frame and the nine objects placed above.
    ASSERT_EQ(ListCount(), 10u);
    EXPECT_TRUE(w->EditMode); // shown at once, ready to be edited
    EXPECT_EQ(Surface(w), before);
    EXPECT_EQ(harness::Pixel(e, 210, 210), RGB(128, 40, 200));
}

// The operator's round: every kind placed with the mouse and named in its
// dialogs, one moved and one deleted in Edit mode, the preview, and the
// design saved, abandoned and opened again.
TEST_F(PictureTest, EveryKindIsPlacedWithTheMouseEditedPreviewedSavedAndReopened) {
    WritePicture("ELSEWHERE/LOGO.BMP", 30, 20, 90);
    TWin* w = OpenWithTool(kDesRect);
    struct Placing {
        UINT tool;
        int x1, y1, x2, y2;
        std::vector<std::string> answers;
    };
    // The order counts: entry i ends up in list slot i + 1, which the loop below and the later
    // picks by slot rely on. Texts, input boxes and banners are dragged level because they set
    // their own height, and the picture needs no drag at all.
    const Placing placings[] = {
        {kDesRect, 110, 50, 150, 80, {}},
        {kDesFillRect, 160, 50, 200, 80, {}},
        {kDesEllipse, 210, 50, 245, 80, {}},
        {kDesFillEllipse, 110, 90, 150, 120, {}},
        {kDesBevel, 160, 90, 200, 120, {}},
        {kDesIndent, 210, 90, 245, 120, {}},
        {kDesExtrude, 110, 130, 150, 160, {}},
        {kDesLine, 160, 130, 240, 160, {}},
        {kDesTBox, 110, 170, 170, 170, {"Name:"}},
        {kDesIBox, 175, 170, 245, 170, {"user"}},
        {kDesLBox, 110, 200, 200, 200, {"Arial,20,700,0", "Harbour"}},
        {kDesPlainButton, 110, 230, 170, 255, {"ok", "OK"}},
        {kDesBitMap, 190, 230, 190, 230, {home.path("ELSEWHERE/LOGO.BMP")}},
    };
    for (const Placing& p : placings) {
        Command(w, p.tool);
        harness::SetDialogAnswers(p.answers);
        Drag(w, p.x1, p.y1, p.x2, p.y2);
    }
    ASSERT_EQ(ListCount(), 14u);
    for (size_t i = 0; i < std::size(placings); ++i)
        EXPECT_EQ(UINT(EntList[i + 1]->GetType()), placings[i].tool) << i;

    // Edit: the box moved by its first corner, the line picked and deleted.
    Command(w, CM_SETEDIT);
    // Aimed at the left edge, because an unfilled rectangle is not hit in its middle.
    harness::Click(Easel(w), 110, 65);
    harness::RunUntilIdle();
    ASSERT_EQ(w->Easle->ActiveDes, EntList[1]);
    Drag(w, 110, 50, 120, 260);
    // Moved by 10, 210, so Y2 goes from 80 to 290.
    EXPECT_EQ(EntList[1]->X1, 120);
    EXPECT_EQ(EntList[1]->Y2, 290);
    DesProto* line = EntList[8];
    harness::AdvanceClock(1000);
    // The middle of the line from 160, 130 to 240, 160. The line was placed eighth and is in slot
    // 8; once it is gone the text behind it moves into that slot.
    harness::Click(Easel(w), 200, 145);
    harness::RunUntilIdle();
    ASSERT_EQ(w->Easle->ActiveDes, line);
    harness::PressKey(w->HWindow, VK_DELETE);
    harness::RunUntilIdle();
    ASSERT_EQ(ListCount(), 13u);
    EXPECT_EQ(EntList[8]->GetType(), kDesTBox);

    harness::SetDialogAnswers({"OK"});
    Dialogs();
    Command(w, CM_SETPREVIEW);
    EXPECT_TRUE(Has(Dialogs(), "Preview Mode"));
    Command(w, CM_SETDRAW); // the picked object deselected, a fresh one of the tool
    const harness::Image before = Surface(w);

    harness::SetDialogAnswers({home.path("DESIGN/ROUND.HVD"), "Yes", home.path("DESIGN/ROUND.HVD")});
    Command(w, CM_SAVEDESIGN);
    const std::string saved = home.read("DESIGN/ROUND.HVD");
    Command(w, CM_NEWFILE);
    ASSERT_EQ(ListCount(), 1u);
    Command(w, CM_OPENDESIGN);
    ASSERT_EQ(ListCount(), 13u);
    w->Easle->Invalidate(false);
    harness::RunUntilIdle();
    EXPECT_EQ(Surface(w), before);
    harness::SetDialogAnswers({home.path("DESIGN/AGAIN.HVD")});
    Command(w, CM_SAVEDESIGN);
    // Saving the reopened design must give the same bytes as the first save, which also catches a
    // loss that would not show on the easel.
    EXPECT_EQ(home.read("DESIGN/AGAIN.HVD"), saved);
}

TEST_F(CanvasTest, ADesignThatCannotBeUsedLeavesTheCurrentOne) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    Placed<DesRect>(10, 10, 50, 50, Easel(w));
    home.write("DESIGN/BAD.HVD", "HVDESIGN 1\r\nFrame X1=1 Y1=1 X2=9 Y2=9\r\nPicture X1=1 Y1=1 X2=9 Y2=9 "
                                 "File=\"../../HV_DIRS.INI\"\r\n");
    harness::SetDialogAnswers({"No", home.path("DESIGN/BAD.HVD"), "OK"});
    Dialogs();
    Command(w, CM_OPENDESIGN);
    auto log = Dialogs();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(Has({log[0]}, "Save changes to the new design? -> No")) << log[0];
    EXPECT_TRUE(Has({log[2]}, "line 3: a Picture's File is a bare file name in the pictures directory"));
    EXPECT_EQ(ListCount(), 2u);
}

TEST_F(CanvasTest, TheSampleDesignOfTheDemoOpens) {
    TWin* w = OpenWithTool(CM_SETEDIT);
    std::string why;
    home.write("DESIGN/SAMPLE.HVD", hvtest::ReadSource("demo/home/DESIGN/SAMPLE.HVD"));
    // Called directly, without the file dialog; `why` receives the reason and is printed if
    // loading fails.
    ASSERT_TRUE(w->LoadDesign(home.path("DESIGN/SAMPLE.HVD"), &why)) << why;
    // A lower bound and not an exact count, so the sample can gain objects without breaking the
    // test.
    EXPECT_GT(ListCount(), 8u);
}

} // namespace
} // namespace hv
