// The design objects a screen design is built from, and the design list.
//
// Every object knows its geometry, draws itself as a rubber-band outline by
// inverting the screen while it is placed or changed (so that drawing it
// twice restores the screen), marks its handles, draws its finished look
// and says whether a point hits it. It is placed with the mouse: the first
// button-down plants it, dragging a node moves or resizes it, and a
// button-up completes the placing, asking for a text where the kind needs
// one; a complete object asks the main window to store it in the design
// list (WM_STOREENT) and to remove it again (WM_DELETEENT, the Delete key).
//
// All drawing goes to the drawing engine's current device (GlobDC, SetDC),
// which the caller sets to the easel's device context before a mouse or key
// operation and releases afterwards; an object that opens a dialog gives
// that context back first and takes a new one for HDraw afterwards, so the
// caller must release whatever GlobDC is when the operation returns.
#pragma once

#include "designer/DesignFile.h"
#include "platform/OWL.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace hv {

class BMPMan;
class TWin;

// --- the designer's globals ---------------------------------------------------------
extern TWin* MasterPtr;    // the main window object
extern TWindow* OwnerPtr;  // the main window as owner of the objects' dialogs
extern HWND MasterWin;     // the main window's handle: the objects' list messages go there
extern HWND EasleWin;      // the easel's handle
extern uint16_t Border;    // current drawing colour, 0..255 (255 transparent); 1 at start
extern uint16_t Interior;  // current interior colour; 15
extern uint16_t GridLock;  // grid step of the Grid command (4 or 1); 4 at start
extern bool Preview;       // true while the preview is shown

// Messages to the main window; lParam carries the object (PtrToParam).
inline constexpr UINT WM_STOREENT = WM_USER + 1000;
inline constexpr UINT WM_DELETEENT = WM_USER + 1001;

// The dialogs of the objects.
inline constexpr std::string_view kCaptionTitle = "Harborvue Designer - Caption";
inline constexpr std::string_view kCaptionPrompt = "Display Text:";
inline constexpr std::string_view kControlsTitle = "Harborvue Designer - Controls";
inline constexpr std::string_view kControlsPrompt = "Control Name:";
inline constexpr std::string_view kButtonIdTitle = "Harborvue Designer - Button ID";
inline constexpr std::string_view kButtonIdPrompt = "Button ID:";

// A file dialog's filter list from "Name|patterns|Name|patterns|".
std::string DialogFilter(std::string_view pairs);

// True when (X, Y) lies within 4 pixels of the node (NX, NY) in each direction.
bool OnNode(int X, int Y, int NX, int NY);

// --- the root of every kind -------------------------------------------------------------
class DesProto {
public:
    // Init: HDraw, nothing selected, placed or stored; FC := Border, BC := Interior.
    explicit DesProto(HWND hDraw);
    virtual ~DesProto(); // Done
    DesProto(const DesProto&) = delete;
    DesProto& operator=(const DesProto&) = delete;

    // The id of the command that creates the kind (the frame: 1).
    virtual int GetType() const = 0;
    // Marks the object with its handles (invalidating around it).
    virtual void Select();
    // Gives it the current colours (Border, Interior) and takes the handles off.
    virtual void DeSelect();
    // Asks the main window, synchronously, to take it out of the design list.
    virtual void KeyPress();
    virtual void MouseDown(int X, int Y);
    virtual void MouseUp(int X, int Y);
    virtual void MouseMove(int X, int Y);
    // Editing a placed object; nothing for most kinds.
    virtual void MouseDouble();
    virtual void Cancel() {}
    // The rubber-band outline (and handles when selected) by inversion, after
    // applying a pending drag to the geometry. Nothing before it is planted.
    virtual void Draw();
    // The same geometry update, then the handles by inversion.
    virtual void DrawGrabs();
    // The finished look, drawn normally.
    virtual void ProofDraw() = 0;
    virtual bool PointOnObject(int X, int Y) = 0;

    // True when a button-down at (X, Y) would take hold of one of the
    // object's nodes (the canvas asks before handing it the press).
    bool OnAnyNode(int X, int Y);

    // The object as stored in a design file, and back.
    virtual void ToItem(DesignItem& it) const;
    virtual void FromItem(const DesignItem& it);

    HWND HDraw;
    bool Added = false;    // in the design list
    bool Active = false;   // at rest; false while it is dragged
    bool Selected = false; // shows its handles
    bool Planted = false;  // the first point is set
    uint16_t FC;           // outline and text colour
    uint16_t BC;           // fill colour
    int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int16_t DX = 0, DY = 0; // pointer during a drag

protected:
    // The kind's part of the common drag pattern.
    virtual void Plant(int X, int Y);
    virtual void SetResizing(bool on) = 0;
    virtual bool Resizing() const = 0;
    // The press is on the resize node: the node's drag origin.
    // With `take`, the node is taken hold of (a line exchanges its ends).
    virtual bool OnResizeNode(int X, int Y, int& ox, int& oy, bool take) = 0;
    virtual bool OnMoveNode(int X, int Y) = 0;
    // Where a move by the move node starts (the drag applies no change there).
    virtual void MoveOrigin(int& ox, int& oy) const;
    // Applies (DX, DY) to the geometry while a node is dragged.
    virtual void GeometryUpdate() = 0;
    virtual void Outline() = 0; // the rubber band, R2_NOT already set
    virtual void Grabs() = 0;   // the handles, R2_NOT already set
    // The button-up that ends the first placing.
    virtual void Complete();
    // One step of a drag: the old outline off, the new one on.
    virtual void DragTo(int X, int Y);
    virtual void ClearTexts() {}

    // Back to fresh: out of the list, outline off, not planted, no texts.
    void Discard();
    // The normalised rectangle (smaller coordinate first).
    void NormRect(int& l, int& t, int& r, int& b) const;
    void InvalidateAround(int grow);
    void PostStoreEnt();
    void SendStoreEnt();
    // A modal one-line input dialog owned by the main window, with the
    // drawing context given back while it is open; IDOK or IDCANCEL.
    int AskText(std::string_view caption, std::string_view prompt, std::string& text);
    // The text dialog that completes a placing: true with a text in `text`
    // (upper case when `upper`). Cancel keeps the object planted, to be
    // finished by the next button-up; a blank answer discards it.
    bool TakeText(std::string_view caption, std::string_view prompt, std::string& text, bool upper = false);
};

// --- rectangles and their relatives ------------------------------------------------------
// The kinds drawn in a rectangle with a move node at the first corner and a
// resize node at the second, which never comes nearer than 8 pixels right
// of and below the first.
class DesBoxBase : public DesProto {
public:
    explicit DesBoxBase(HWND hDraw);
    bool CornerNode = true; // the second corner is dragged

protected:
    void SetResizing(bool on) override { CornerNode = on; }
    bool Resizing() const override { return CornerNode; }
    bool OnResizeNode(int X, int Y, int& ox, int& oy, bool take) override;
    bool OnMoveNode(int X, int Y) override;
    void GeometryUpdate() override;
    void Outline() override;
    void Grabs() override;
    void DragTo(int X, int Y) override; // clipped while resizing
};

class DesRect : public DesBoxBase {
public:
    using DesBoxBase::DesBoxBase;
    int GetType() const override { return kDesRect; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override;
};

class DesBevel : public DesRect {
public:
    using DesRect::DesRect;
    int GetType() const override { return kDesBevel; }
    void ProofDraw() override;
};

class DesIndent : public DesRect {
public:
    using DesRect::DesRect;
    int GetType() const override { return kDesIndent; }
    void ProofDraw() override;
};

class DesExtrude : public DesRect {
public:
    using DesRect::DesRect;
    int GetType() const override { return kDesExtrude; }
    void ProofDraw() override;
};

class DesFillRect : public DesRect {
public:
    using DesRect::DesRect;
    int GetType() const override { return kDesFillRect; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override;
};

class DesPlainButton : public DesFillRect {
public:
    using DesFillRect::DesFillRect;
    int GetType() const override { return kDesPlainButton; }
    void ProofDraw() override;
    void MouseDouble() override;
    void ToItem(DesignItem& it) const override;
    void FromItem(const DesignItem& it) override;

    void MouseUp(int X, int Y) override;

    std::string BoxText;  // the caption
    std::string ButtonID; // upper case

protected:
    // A click that did not drag leaves the button unplaced; its box never
    // comes nearer than 8 pixels, so the release point tells.
    void Complete() override;
    int UpX_ = 0;
    void ClearTexts() override;
    // Not clipped: only the plain rectangle kinds and the frame are.
    void DragTo(int X, int Y) override { DesProto::DragTo(X, Y); }
};

class DesEllipse : public DesRect {
public:
    using DesRect::DesRect;
    int GetType() const override { return kDesEllipse; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override;

protected:
    void Outline() override;
    // Not clipped: the whole ellipse changes with its box.
    void DragTo(int X, int Y) override { DesProto::DragTo(X, Y); }
};

class DesFillEllipse : public DesEllipse {
public:
    using DesEllipse::DesEllipse;
    int GetType() const override { return kDesFillEllipse; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override;
};

// The design's window frame, slot 1 of the design list.
class DesFrame : public DesBoxBase {
public:
    using DesBoxBase::DesBoxBase;
    int GetType() const override { return kDesFrame; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override;

protected:
    void Outline() override;
};

// --- lines --------------------------------------------------------------------------------
class DesLine : public DesProto {
public:
    explicit DesLine(HWND hDraw);
    int GetType() const override { return kDesLine; }
    void ProofDraw() override;
    // The band 5 pixels to either side, from end to end.
    bool PointOnObject(int X, int Y) override;

    int16_t Mx = 0, My = 0; // the midpoint
    bool MidPoint = false;  // dragged by the midpoint

protected:
    void SetResizing(bool on) override { MidPoint = !on; }
    bool Resizing() const override { return !MidPoint; }
    bool OnResizeNode(int X, int Y, int& ox, int& oy, bool take) override;
    bool OnMoveNode(int X, int Y) override;
    void MoveOrigin(int& ox, int& oy) const override;
    void GeometryUpdate() override;
    void Outline() override;
    void Grabs() override;
};

// --- texts ---------------------------------------------------------------------------------
// A box anchored at (X1, Y1) that grows to either side of its anchor; a text
// is right-aligned at X1 when the box lies left of it.
class DesTextBase : public DesProto {
public:
    explicit DesTextBase(HWND hDraw);
    // The box keeps its height at every drawing, before the handles are drawn.
    void Draw() override;
    void DrawGrabs() override;
    void ToItem(DesignItem& it) const override;
    void FromItem(const DesignItem& it) override;

    bool Moved = false;
    bool Left = false;
    bool SizeNode = true;
    std::string BoxText;

protected:
    void SetResizing(bool on) override { SizeNode = on; }
    bool Resizing() const override { return SizeNode; }
    bool OnMoveNode(int X, int Y) override;
    void ClearTexts() override { BoxText.clear(); }
    // The box's height and the text's font: 24 and the system font, the
    // banner's own for a banner.
    virtual int BoxHeight() { return 24; }
    virtual void SelectTextFont();
    // Resizing by the middle of the box's end, moving by the anchor.
    bool OnResizeNode(int X, int Y, int& ox, int& oy, bool take) override;
    void GeometryUpdate() override;
    // The box grown by 5 at the left, 2 above and below, growRight at the right.
    bool HitBox(int X, int Y, int growRight);
    // Repaints where the text was before an edit.
    void InvalidateOldText();
    int TextWidth(std::string_view text);
    int TextHeight(std::string_view text);
    // The rectangle, and BoxText in colour 8 when `withText`.
    void TextOutline(bool withText);
    void TextGrabs(int wedgeDy);
    // The text's area at the anchor, on the side the box lies.
    RECT TextArea(std::string_view text);
    // Fits the box to the text after the placing.
    void FitToText();
};

class DesTBox : public DesTextBase {
public:
    explicit DesTBox(HWND hDraw);
    int GetType() const override { return kDesTBox; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override { return HitBox(X, Y, 5); }
    void MouseDouble() override;

protected:
    void Outline() override { TextOutline(true); }
    void Grabs() override { TextGrabs(8); }
    void Complete() override;
};

class DesIBox : public DesTextBase {
public:
    explicit DesIBox(HWND hDraw);
    int GetType() const override { return kDesIBox; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override { return HitBox(X, Y, 5); }
    void MouseDouble() override;

    int16_t LastX = 0; // the last rounded drag distance while resizing

protected:
    void Outline() override { TextOutline(false); }
    void Grabs() override { TextGrabs(8); }
    void Complete() override;
    void DragTo(int X, int Y) override; // in steps of 8, clipped
};

class DesLBox : public DesTextBase {
public:
    explicit DesLBox(HWND hDraw);
    int GetType() const override { return kDesLBox; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override;
    void MouseDouble() override;
    void ToItem(DesignItem& it) const override;
    void FromItem(const DesignItem& it) override;

    // The banner font.
    int16_t Points = 16;
    int16_t Weight = 400;
    int16_t Italic = 0;
    std::string FaceName = "Times New Roman";

protected:
    void Plant(int X, int Y) override;
    bool OnResizeNode(int X, int Y, int& ox, int& oy, bool take) override;
    void GeometryUpdate() override;
    void Outline() override { TextOutline(true); }
    void Grabs() override { TextGrabs(3); }
    void Complete() override;
    int BoxHeight() override;
    void SelectTextFont() override;
    // The font dialog on the banner font; true when confirmed.
    bool AskFont();
};

// --- pictures ----------------------------------------------------------------------------
inline constexpr std::string_view kPictureDialogTitle = "Open Compressed BitMap";
inline constexpr std::string_view kPictureFilter =
    "ALL - GIF,CMP,JPG,TIF|*.gif;*.tif;*.cmp;*.jpg|CMP - Photo|*.cmp|JPEG - Photo|*.jpg|TIFF - Image|*.tif|GIF - "
    "Image|*.gif|";
inline constexpr std::string_view kPictureMissing = "BitMap is Missing or 0 Bytes in Size.";
inline constexpr std::string_view kPictureUnusable = "Cannot use BitMap Image.";
inline constexpr std::string_view kImageErrorCaption = "Image Error";

class DesBitMap : public DesProto {
public:
    explicit DesBitMap(HWND hDraw);
    ~DesBitMap() override;
    int GetType() const override { return kDesBitMap; }
    void ProofDraw() override;
    bool PointOnObject(int X, int Y) override;
    void ToItem(DesignItem& it) const override;
    void FromItem(const DesignItem& it) override;

    // Shows the picture file: converted through the imaging library into
    // "TEMPDRAW.BMP" of the run's work folder, then loaded into BMPShow.
    // False, with the operator's message in *why, when it cannot be shown.
    bool LoadPicture(const std::string& path, std::string* why);

    bool CornerNode = false;
    bool HasImage = false;
    std::unique_ptr<BMPMan> BMPShow;
    uint16_t BMPHandle = 0; // not used
    std::string BMFileName; // the picture's bare file name in the pictures directory

protected:
    void SetResizing(bool) override { CornerNode = false; } // a picture only moves
    bool Resizing() const override { return false; }
    bool OnResizeNode(int, int, int&, int&, bool) override { return false; }
    bool OnMoveNode(int X, int Y) override;
    void GeometryUpdate() override;
    void Outline() override;
    void Grabs() override;
    void Complete() override;
    void ClearTexts() override { BMFileName.clear(); }

private:
    // Cancel or a picture error: the picture object's own discarding.
    void DiscardPicture();
    void PictureSize();
};

// --- the design list ------------------------------------------------------------------------
// 1000 slots, kept packed in the order the objects were added; slot 1 (index
// 0) holds the design's frame. The list owns its objects.
inline constexpr size_t kEntSlots = kDesignMaxObjects;
extern std::array<DesProto*, kEntSlots> EntList;

// Empties every slot without destroying the objects.
void CleanList();
// Puts the object into the first empty slot; false when all are in use.
bool AppendList(DesProto* obj);
// Destroys every object of the list, then empties it.
void FreeList();
// Closes the gaps, keeping the order.
void PackList();
// The objects in the list, and whether one of them is `obj`.
size_t ListCount();
bool InList(const DesProto* obj);

// What the main window does with its list messages. StoreEnt gives the
// object the current colours and appends it (false: the list is full, the
// object stays outside). DeleteEnt takes it out of slots 2 to 1000 (the
// frame is never removed), keeping the others' order; the object removed,
// which the caller destroys once the operation that asked has returned, or
// nullptr when it was not there.
bool StoreEnt(DesProto* obj);
DesProto* DeleteEnt(DesProto* obj);

// A new object of the kind, for the easel's window; nullptr for a number
// that is no kind.
std::unique_ptr<DesProto> MakeDesObject(int kind, HWND hDraw);

} // namespace hv
