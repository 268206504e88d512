// Text: TextOut with its alignment and background mode, extents and
// metrics, in the font selected into the device context.
#include "platform/win/Gdi.h"

namespace hv {

using namespace hv::qt;
using namespace hv::qt::gdi;

namespace {
FontRec* FontOf(HFONT f) {
    Obj* o = GetObj(f.h, ObjType::Font);
    if (!o)
        o = GetObj(g_stock[SYSTEM_FONT].h, ObjType::Font);
    if (!o->fontRec || o->fontGen != FontGeneration()) {
        o->fontRec = RealizeFont(o->font);
        o->fontGen = FontGeneration();
    }
    return o->fontRec;
}
} // namespace

BOOL TextOut(HDC dc, int x, int y, std::string_view text) {
    Dc* d = GetDc(dc);
    if (!d)
        return FALSE;
    FontRec* f = FontOf(d->st.font);
    int width = TextWidth(f, text);
    int height = FontCellHeight(f);
    UINT align = d->st.textAlign;
    if (align & TA_UPDATECP) {
        x = d->st.cur.x;
        y = d->st.cur.y;
    }
    if ((align & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (align & TA_RIGHT)
        x -= width;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        TEXTMETRIC tm;
        FontMetrics(f, &tm);
        y -= tm.tmAscent;
    } else if (align & TA_BOTTOM) {
        y -= height;
    }
    if (align & TA_UPDATECP)
        d->st.cur.x += width;
    Clip c = MakeClip(*d);
    if (c.Empty() || text.empty())
        return TRUE;
    int dx = DevX(*d, x), dy = DevY(*d, y);
    if (d->st.bkMode == OPAQUE) {
        uint32_t bk = Resolve(*d, d->st.bkColor);
        for (int yy = dy; yy < dy + height; ++yy)
            c.Row(yy, dx, dx + width, [&](int ry, int a, int e) { FillSpan(*c.s, ry, a, e, bk, R2_COPYPEN); });
    }
    uint32_t fg = Resolve(*d, d->st.textColor);
    RenderTextSpans(f, dx, dy, text, [&](int ry, int a, int e) {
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
    return DWORD(MAKELONG(WORD(s.cx), WORD(s.cy)));
}

BOOL GetTextExtentPoint(HDC dc, std::string_view text, SIZE* size) {
    Dc* d = GetDc(dc);
    if (!d || !size)
        return FALSE;
    FontRec* f = FontOf(d->st.font);
    *size = SIZE{TextWidth(f, text), FontCellHeight(f)};
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    Dc* d = GetDc(dc);
    if (!d || !tm)
        return FALSE;
    FontMetrics(FontOf(d->st.font), tm);
    return TRUE;
}

std::string GetTextFace(HDC dc) {
    Dc* d = GetDc(dc);
    if (!d)
        return {};
    return FontLogFont(FontOf(d->st.font)).lfFaceName;
}

} // namespace hv
