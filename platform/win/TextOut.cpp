// Text: TextOut with its alignment and background mode, extents and
// metrics, in the font selected into the device context.
#include "platform/win/Gdi.h"

#include "common/core/Paths.h"
#include "platform/win/Start.h"

namespace hv {

using namespace hv::win;
using namespace hv::win::gdi;

namespace {
// The font as the host draws it (realized again after a font resource came or went).
const Font* FontOf(HFONT f) {
    // A handle that names no font object falls back to the stock system font, so the text calls
    // still have a font to measure and draw with.
    Obj* o = GetObj(f.h, ObjType::Font);
    if (!o)
        o = GetObj(g_stock[SYSTEM_FONT].h, ObjType::Font);
    Host& host = TheHost();
    // The realized font is cached on the object together with the host's font generation. Once
    // that generation has moved on the cached pointer is replaced, so get the font through here
    // for each call instead of keeping it.
    if (!o->fontRec || o->fontGen != host.FontGeneration()) {
        o->fontRec = host.RealizeFont(o->font);
        o->fontGen = host.FontGeneration();
    }
    return o->fontRec;
}
} // namespace

BOOL TextOut(HDC dc, int x, int y, std::string_view text) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    const Font* f = FontOf(d->st.font);
    int width = text.empty() ? 0 : f->Width(text);
    int height = f->Cell();
    UINT align = d->st.textAlign;
    // With TA_UPDATECP the x and y passed in are ignored and the current position is the reference
    // point.
    if (align & TA_UPDATECP) {
        x = d->st.cur.x;
        y = d->st.cur.y;
    }
    // TA_CENTER (6) contains the TA_RIGHT bit (2), and TA_BASELINE (24) contains TA_BOTTOM (8).
    // The full masks must be tested first, or centred text would be taken for right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (align & TA_RIGHT)
        x -= width;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        TEXTMETRIC tm;
        f->Metrics(&tm);
        y -= tm.tmAscent;
    } else if (align & TA_BOTTOM) {
        y -= height;
    }
    // This comes before the clip test, so the current position advances even when nothing is
    // visible.
    if (align & TA_UPDATECP)
        d->st.cur.x += width;
    Clip c = MakeClip(*d);
    if (c.Empty() || text.empty())
        return TRUE;
    int dx = DevX(*d, x), dy = DevY(*d, y);
    // The whole text cell is filled before the glyphs go over it; the reverse order would wipe
    // them out.
    if (d->st.bkMode == OPAQUE) {
        uint32_t bk = Resolve(*d, d->st.bkColor);
        for (int yy = dy; yy < dy + height; ++yy)
            c.Row(yy, dx, dx + width, [&](int ry, int a, int e) { FillSpan(*c.s, ry, a, e, bk, R2_COPYPEN); });
    }
    uint32_t fg = Resolve(*d, d->st.textColor);
    f->Glyphs(dx, dy, text, [&](int ry, int a, int e) {
        c.Row(ry, a, e, [&](int yy, int p, int q) { FillSpan(*c.s, yy, p, q, fg, R2_COPYPEN); });
    });
    Touched(*d);
    return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    if (!text || count < 0)
        return FALSE;
    return TextOut(dc, x, y, std::string_view(text, size_t(count)));
}

DWORD GetTextExtent(HDC dc, std::string_view text) {
    SIZE s;
    if (!GetTextExtentPoint(dc, text, &s))
        return 0;
    // Width goes in the low word and cell height in the high word: 300 by 16 gives 16 * 65536 +
    // 300 = 1048876.
    return DWORD(MAKELONG(WORD(s.cx), WORD(s.cy)));
}

BOOL GetTextExtentPoint(HDC dc, std::string_view text, SIZE* size) {
    Dc* d = GetDc(dc);
    if (!d || !size)
        return FALSE;
    // Empty text has width 0 but still reports the cell height.
    const Font* f = FontOf(d->st.font);
    *size = SIZE{text.empty() ? 0 : f->Width(text), f->Cell()};
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    Dc* d = GetDc(dc);
    if (!d || !tm)
        return FALSE;
    FontOf(d->st.font)->Metrics(tm);
    return TRUE;
}

std::string GetTextFace(HDC dc) {
    Dc* d = GetDc(dc);
    if (!d)
        return {};
    return FontOf(d->st.font)->Logical().lfFaceName;
}

int AddFontResource(std::string_view file) {
    StartWindowSystem();
    return TheHost().AddFont(ResolvePath(file));
}

BOOL RemoveFontResource(std::string_view file) { return TheHost().RemoveFont(ResolvePath(file)) ? TRUE : FALSE; }

} // namespace hv
