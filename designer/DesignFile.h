// Design files: a screen design as text, one object a line, so that a
// design survives the program and can be read and mended by hand.
//
//   HVDESIGN 1
//   ; comment lines start with a semicolon
//   Frame X1=100 Y1=40 X2=252 Y2=312 FC=7 BC=7
//   Box X1=120 Y1=80 X2=180 Y2=120 FC=1 BC=15
//   TextRegion X1=120 Y1=140 X2=170 Y2=156 FC=0 BC=15 Text="Name:"
//   Picture X1=130 Y1=200 X2=170 Y2=240 FC=1 BC=15 File="LOGO.GIF"
//
// The first line names the format and its version. Every further line that
// is not blank and not a comment is an object: its kind, then fields as
// Name=Value, numbers in decimal and texts in double quotes (a quote, a
// backslash and the control characters are written \" \\ \xHH; every other
// byte stands for itself, so texts keep their bytes one for one). Kinds and
// field names are matched without regard to case. The first object is the
// design's frame, and there is only one; a design holds at most 1000
// objects. docs/design-files.md describes the format for operators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

// The kinds, by the command id that creates them (the frame, made by New, is 1).
enum DesKind : int {
    kDesFrame = 1,
    kDesLine = 205,
    kDesRect = 210,
    kDesFillRect = 215,
    kDesEllipse = 220,
    kDesFillEllipse = 225,
    kDesLBox = 230,
    kDesTBox = 232,
    kDesBitMap = 238,
    kDesIndent = 240,
    kDesExtrude = 245,
    kDesBevel = 250,
    kDesIBox = 255,
    kDesPlainButton = 270,
};

inline constexpr size_t kDesignMaxObjects = 1000;
inline constexpr size_t kDesTextMax = 80;     // BoxText, ButtonID
inline constexpr size_t kDesFaceMax = 255;    // FaceName
inline constexpr size_t kDesFileNameMax = 128; // BMFileName

// One object as it is stored: its kind and every field a kind may have;
// the fields a kind does not have keep their defaults.
struct DesignItem {
    int Kind = kDesRect;
    int16_t FC = 1, BC = 15;
    int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    std::string Text;      // TextRegion, Banner, InputBox (upper case), PlainButton
    std::string ButtonID;  // PlainButton, upper case (may be empty)
    std::string Face = "Times New Roman"; // Banner
    int16_t Points = 16, Weight = 400, Italic = 0; // Banner
    std::string File;      // Picture: a bare file name in the pictures directory
    friend bool operator==(const DesignItem&, const DesignItem&) = default;
};

// The kind's name in design files ("Box"), or "" for a number that is no kind.
std::string_view DesKindName(int kind);
// The kind of a name (any case); 0 when there is none.
int DesKindFromName(std::string_view name);

struct DesignParse {
    bool ok = false;
    std::vector<DesignItem> items;
    int line = 0;      // the line (from 1) of the first error
    std::string error; // what is wrong there, for the operator
};

// Reads a design file's text (CR LF or LF line ends). On the first error
// nothing is kept: ok is false, and line and error say where and why.
DesignParse ParseDesign(std::string_view text);

// The text of a design file for the objects, lines ended with CR LF. Every
// item must be valid as ParseDesign would accept it (texts within their
// lengths); an item that is not gives false with `error` set.
bool WriteDesign(const std::vector<DesignItem>& items, std::string& out, std::string* error = nullptr);

} // namespace hv
