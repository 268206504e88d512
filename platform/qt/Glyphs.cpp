// Glyphs: faces by name through the toolkit with anti-aliasing off, sized so
// that a font's cell (ascent plus descent) is the height asked for, their
// metrics and the pixels of a text as spans; and text in code page 1252.
#include "platform/qt/QtHost.h"

#include "common/core/Paths.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <optional>

namespace hv::qt {

namespace {
// Code points for bytes 0x80 to 0x9F, indexed by the byte minus 0x80; elsewhere a byte and its
// code point are equal. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) stand for themselves, so they survive a round trip.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

// One byte gives one QChar, so the result is sized up front and positions match in both forms.
// Byte 0x93 takes entry 19 and becomes U+201C; byte 0xE9 becomes U+00E9.
QString FromCp1252(std::string_view bytes) {
    QString out;
    out.resize(qsizetype(bytes.size()));
    QChar* p = out.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        p[i] = (c >= 0x80 && c < 0xA0) ? QChar(kCp1252High[c - 0x80]) : QChar(c);
    }
    return out;
}

// Code units up to 0xFF become the byte of the same value; higher ones are searched for in the
// table, so U+20AC, entry 0, gives 0x80. What the table lacks becomes '?', and a surrogate pair
// becomes two, since the loop goes by UTF-16 units.
std::string ToCp1252(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar ch : text) {
        char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || (u >= 0x80 && u < 0xA0)) {
            out.push_back(char(u));
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == u) {
                b = char(0x80 + i);
                break;
            }
        out.push_back(b);
    }
    return out;
}

namespace {

// A horizontal run of set pixels. x1 is one past the last of them, and x0 is negative where a
// glyph reaches left of the text's origin.
struct GlyphSpan {
    int row, x0, x1; // relative to the cell's top left
};

// Filled in two steps: Lookup sets the width, and the spans come with the first Glyphs call, so
// text that is measured but not drawn is not rendered.
struct RenderedText {
    int width = 0;
    bool drawn = false;
    std::vector<GlyphSpan> spans;
};

// A realized font. RealizeFont fills it before handing it out; the methods use `fm` unchecked, so
// a record without metrics must not get out.
struct FontRec final : win::Font {
    LOGFONT lf;
    QFont font;
    std::optional<QFontMetrics> fm;
    int cell = 16;
    int ascent = 12;
    int descent = 4;
    int pixelSize = 16;

    const LOGFONT& Logical() const override { return lf; }
    int Cell() const override { return cell; }
    void Metrics(TEXTMETRIC* tm) const override;
    int Width(std::string_view text) const override;
    void Glyphs(int x, int y, std::string_view text,
                const std::function<void(int y, int x0, int x1)>& span) const override;
};

// Goes up whenever a font file is added or removed. It is part of the key in PixelSizeForCell, so
// sizes measured with the earlier set of fonts are no longer found.
int g_fontGeneration = 1;

struct AddedFont {
    std::string path;
    int id = -1;
    QStringList families;
};
std::vector<AddedFont>& Added() {
    static std::vector<AddedFont> v;
    return v;
}

std::map<std::string, std::unique_ptr<FontRec>>& Cache() {
    static std::map<std::string, std::unique_ptr<FontRec>> c;
    return c;
}
// Records dropped from the cache are kept here instead of being freed, because callers may still
// hold the pointers RealizeFont gave them.
std::vector<std::unique_ptr<FontRec>>& Retired() {
    static std::vector<std::unique_ptr<FontRec>> r;
    return r;
}

// Folds A to Z and leaves other bytes as they are, independent of the locale.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

// The family of a face added with AddFontResource, if one matches.
std::optional<QString> AddedFamily(const std::string& face) {
    std::string want = Lower(face);
    for (const AddedFont& a : Added()) {
        for (const QString& f : a.families)
            if (Lower(f.toStdString()) == want)
                return f;
        // The host's terminal font file: its face is known by "SYSTERM_1".
        if (want == "systerm_1" && Lower(BaseNameOf(a.path)).rfind("systerm", 0) == 0 && !a.families.isEmpty())
            return a.families.front();
    }
    return std::nullopt;
}

// The family the toolkit really uses for a name, which may be a substitute.
QString ResolvedFamily(const QString& family) {
    QFont f(family);
    return QFontInfo(f).family();
}

// The installed family for a face, or the generic family the design's
// family and pitch bits ask for.
QString ChooseFamily(const LOGFONT& lf, bool& fixedFallback) {
    fixedFallback = false;
    std::string face = lf.lfFaceName;
    // Added fonts go first, so a file loaded by the program wins over an installed family or a
    // built-in substitution of the same name.
    if (auto added = AddedFamily(face))
        return *added;
    std::string lower = Lower(face);
    if (lower == "system" || lower.empty())
        return QStringLiteral("sans-serif");
    if (lower == "systerm_1") {
        fixedFallback = true;
        return QStringLiteral("monospace");
    }
    QString q = QString::fromStdString(face);
    if (QFontDatabase::hasFamily(q))
        return q;
    // fontconfig substitutes metric-compatible faces (Arial -> Liberation
    // Sans); a face it cannot place comes out as its general default.
    static const QString kDefault = ResolvedFamily(QStringLiteral("HvNoSuchFace-7f3a"));
    // A name that resolves differently from a made-up one was placed on purpose, so the requested
    // name is kept and the toolkit substitutes again when the font is built.
    if (ResolvedFamily(q) != kDefault)
        return q;
    // The high four bits hold the family class and the low two the pitch.
    int family = lf.lfPitchAndFamily & 0xF0;
    int pitch = lf.lfPitchAndFamily & 0x03;
    switch (family) {
    case FF_ROMAN: return QStringLiteral("serif");
    case FF_SWISS: return QStringLiteral("sans-serif");
    case FF_MODERN:
    case FF_DECORATIVE: return QStringLiteral("monospace");
    default: return pitch == FIXED_PITCH ? QStringLiteral("monospace") : QStringLiteral("sans-serif");
    }
}

// The cache key of a request. The face is folded, so requests that differ in its letter case alone
// share one record. The font generation is not needed here, because the cache is emptied when it
// changes.
std::string Key(const LOGFONT& lf) {
    return Lower(lf.lfFaceName) + '|' + std::to_string(lf.lfHeight) + '|' + std::to_string(lf.lfWidth) + '|' +
           std::to_string(lf.lfWeight) + '|' + std::to_string(lf.lfItalic) + std::to_string(lf.lfUnderline) +
           std::to_string(lf.lfStrikeOut) + '|' + std::to_string(lf.lfPitchAndFamily);
}

// Measuring and drawing both build their fonts here, so a size chosen by CellAt holds for the font
// that is drawn.
QFont MakeQFont(const QString& family, int pixelSize, const LOGFONT& lf) {
    QFont f(family);
    f.setPixelSize(std::max(1, pixelSize));
    // No weight given means normal, 400; the clamp keeps others within the toolkit's 1 to 1000.
    int weight = lf.lfWeight <= 0 ? 400 : std::clamp(lf.lfWeight, 1, 1000);
    // The system face, also used for an empty name, is at least bold: a request for 400 gives 700,
    // one for 900 stays 900.
    if (Lower(lf.lfFaceName) == "system" || lf.lfFaceName.empty())
        weight = std::max(weight, 700);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferFullHinting);
    // Without kerning a character's advance does not depend on its neighbours.
    f.setKerning(false);
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || family == QLatin1String("monospace"))
        f.setFixedPitch(true);
    return f;
}

// Ascent plus descent of the face at a pixel size.
int CellAt(const QString& family, int pixelSize, const LOGFONT& lf) {
    QFontMetrics m(MakeQFont(family, pixelSize, lf));
    return m.ascent() + m.descent();
}

} // namespace

// Measures each size from twice the cell downwards and takes the first that fits, up to 32
// measurements for a cell of 16. If none fits, the answer is 1.
int PixelSizeForCellByScan(const QString& family, int cell, const LOGFONT& lf) {
    for (int p = std::max(1, cell * 2); p >= 1; --p)
        if (CellAt(family, p, lf) <= cell)
            return p;
    return 1;
}

// The largest pixel size, at most twice the cell, whose ascent plus descent
// fits the cell. A face's cell grows with its pixel size in proportion, so
// one measurement at the cell's own size gives the answer or its neighbour,
// and a step or two either way settles it; each measurement builds the
// face's metrics at one more size, which is what font set-up spends its
// time on. The answer is kept per face, style and cell: designs and boards
// ask for the same few again and again.
int PixelSizeForCell(const QString& family, int cell, const LOGFONT& lf) {
    // Built just to read back the weight after MakeQFont's defaults and its bold rule, so requests
    // that end up with the same weight share an answer.
    const int weight = MakeQFont(family, 1, lf).weight();
    const std::string key = family.toStdString() + '|' + std::to_string(weight) + '|' +
                            std::to_string(lf.lfItalic != 0) + std::to_string(lf.lfPitchAndFamily & 0x03) + '|' +
                            std::to_string(cell) + '|' + std::to_string(g_fontGeneration);
    static std::unordered_map<std::string, int> known;
    if (auto it = known.find(key); it != known.end())
        return it->second;
    const int top = std::max(1, cell * 2);
    const int atCell = CellAt(family, cell, lf);
    // For a cell of 16 where size 16 measures 19, the guess is 256 / 19 = 13. The product is taken
    // in 64 bits so that a large cell cannot overflow, and a face that measures nothing starts at
    // the cell itself.
    int p = atCell > 0 ? std::clamp(int(int64_t(cell) * cell / atCell), 1, top) : cell;
    int at = p == cell ? atCell : CellAt(family, p, lf);
    // The guess was too tall: step down until it fits or size 1 is reached.
    while (at > cell && p > 1)
        at = CellAt(family, --p, lf);
    // Growing makes sense only from a size that fits; at size 1 the face may still be too tall. If
    // 13 measures 15 and 14 measures 17, the answer stays 13.
    if (at <= cell)
        while (p < top && CellAt(family, p + 1, lf) <= cell)
            ++p;
    known.emplace(key, p);
    return p;
}

int QtHost::FontGeneration() const { return g_fontGeneration; }

// The height's sign picks the meaning: positive is the cell height, negative the character size in
// pixels, zero a default cell. The pointer belongs to the cache and outlives later font changes,
// though it then keeps the face it was made with.
const win::Font* QtHost::RealizeFont(const LOGFONT& lf) {
    std::string key = Key(lf);
    auto& cache = Cache();
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    auto rec = std::make_unique<FontRec>();
    rec->lf = lf;
    bool fixedFallback = false;
    QString family = ChooseFamily(lf, fixedFallback);
    int cell = lf.lfHeight;
    if (cell == 0)
        cell = fixedFallback ? 14 : 16;
    if (cell > 0) {
        const int best = PixelSizeForCell(family, cell, lf);
        rec->pixelSize = best;
        rec->font = MakeQFont(family, best, lf);
        rec->fm.emplace(rec->font);
        rec->cell = cell;
    } else {
        // A height of -12 asks for pixel size 12, and the cell is whatever ascent plus descent
        // come to.
        rec->pixelSize = -cell;
        rec->font = MakeQFont(family, -cell, lf);
        rec->fm.emplace(rec->font);
        rec->cell = rec->fm->ascent() + rec->fm->descent();
    }
    if (lf.lfWidth > 0) {
        // The requested width is reached by stretching: an average of 7 with 8 wanted gives 800 /
        // 7 = 114 percent.
        int ave = rec->fm->averageCharWidth();
        if (ave > 0 && ave != lf.lfWidth) {
            rec->font.setStretch(std::clamp(lf.lfWidth * 100 / ave, 1, 4000));
            // Metrics belong to the font as it was when they were made, so they are built again
            // after the stretch.
            rec->fm.emplace(rec->font);
        }
    }
    // The cell is shared out so that the parts add up to it exactly: a face of 12 plus 3 in a cell
    // of 16 gets ascent 12 and descent 4. The limit on the ascent keeps the descent from going
    // negative.
    rec->ascent = std::min(rec->fm->ascent(), rec->cell);
    rec->descent = rec->cell - rec->ascent;
    // Taken before the record moves into the map; the object itself stays where it is.
    FontRec* out = rec.get();
    cache.emplace(std::move(key), std::move(rec));
    return out;
}

// The cast is unchecked, so the pointer must come from RealizeFont.
const QFont& QFontOf(const win::Font* f) { return static_cast<const FontRec*>(f)->font; }

void FontRec::Metrics(TEXTMETRIC* tm) const {
    *tm = TEXTMETRIC{};
    tm->tmHeight = cell;
    tm->tmAscent = ascent;
    tm->tmDescent = descent;
    // The part of the cell above the character size: cell 16 with pixel size 13 gives 3.
    tm->tmInternalLeading = std::max(0, cell - pixelSize);
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = fm->averageCharWidth();
    tm->tmMaxCharWidth = fm->maxWidth();
    tm->tmWeight = font.weight();
    tm->tmItalic = BYTE(lf.lfItalic != 0);
    tm->tmUnderlined = BYTE(lf.lfUnderline != 0);
    tm->tmStruckOut = BYTE(lf.lfStrikeOut != 0);
    tm->tmPitchAndFamily = lf.lfPitchAndFamily;
    tm->tmCharSet = lf.lfCharSet;
}


namespace {

// Rendered texts by font and text: lists and boards draw the same strings
// again and again.
struct TextKey {
    // Fonts are compared by address. That works because retired records stay alive, so an address
    // is not used again for another font.
    const FontRec* font;
    std::string text;
    bool operator==(const TextKey&) const = default;
};
struct TextKeyHash {
    size_t operator()(const TextKey& k) const {
        return std::hash<std::string>()(k.text) ^ (std::hash<const void*>()(k.font) << 1);
    }
};
std::unordered_map<TextKey, RenderedText, TextKeyHash>& Rendered() {
    static std::unordered_map<TextKey, RenderedText, TextKeyHash> m;
    return m;
}

// Finds or makes the entry and measures the text. The reference lasts until the cache is next
// cleared, which a later Lookup may do; growth of the map alone does not move entries.
RenderedText& Lookup(const FontRec* f, std::string_view text) {
    auto& cache = Rendered();
    TextKey key{f, std::string(text)};
    auto it = cache.find(key);
    if (it == cache.end()) {
        // A full cache is dropped as a whole, so no record of use is needed.
        if (cache.size() >= 2048)
            cache.clear();
        RenderedText r;
        r.width = f->fm->horizontalAdvance(FromCp1252(text));
        it = cache.emplace(std::move(key), std::move(r)).first;
    }
    return it->second;
}

// Draws the text white on black into a scratch picture and turns each row's bright pixels into
// spans.
void Render(const FontRec* f, std::string_view text, int width, std::vector<GlyphSpan>& out) {
    QString s = FromCp1252(text);
    // Room on both sides for glyphs that reach past their advance. A cell of 16 gives 10 pixels
    // each, so a text 40 wide is drawn 60 wide.
    int pad = f->cell / 2 + 2;
    int mw = width + 2 * pad, mh = f->cell;
    // Kept between calls and only ever enlarged, so it may be bigger than this text and hold an
    // earlier one; hence the fill, the clip and the loops go by mw and mh.
    static QImage mask;
    if (mask.width() < mw || mask.height() < mh)
        mask = QImage(std::max(mw, mask.width()), std::max(mh, mask.height()), QImage::Format_RGB32);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter p(&mask);
        p.fillRect(0, 0, mw, mh, Qt::black);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setClipRect(0, 0, mw, mh);
        p.setFont(f->font);
        p.setPen(Qt::white);
        // The point given is the baseline, so the cell's top falls on row 0.
        p.drawText(QPointF(pad, f->ascent), s);
    }
    for (int r = 0; r < mh; ++r) {
        // In white on black the blue byte alone tells whether a pixel is set. With a pad of 10,
        // set columns 12 to 14 become the span 2 to 5.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(mask.constScanLine(r));
        int c = 0;
        while (c < mw) {
            while (c < mw && (row[c] & 0xFF) < 0x80)
                ++c;
            int start = c;
            while (c < mw && (row[c] & 0xFF) >= 0x80)
                ++c;
            if (c > start)
                out.push_back(GlyphSpan{r, start - pad, c - pad});
        }
    }
}

} // namespace

int FontRec::Width(std::string_view text) const {
    if (text.empty())
        return 0;
    return Lookup(this, text).width;
}

// The callback must not measure or draw other text through this cache: a clear would free the
// spans while they are being walked.
void FontRec::Glyphs(int x, int y, std::string_view text,
                     const std::function<void(int y, int x0, int x1)>& span) const {
    if (text.empty())
        return;
    RenderedText& r = Lookup(this, text);
    if (!r.drawn) {
        Render(this, text, r.width, r.spans);
        r.drawn = true;
    }
    for (const GlyphSpan& g : r.spans)
        span(y + g.row, x + g.x0, x + g.x1);
}

// Gives the number of families in the file, or 0 if it cannot be loaded. A path added before is
// not loaded again, so RemoveFont has one entry to undo.
int QtHost::AddFont(const std::string& path) {
    for (const AddedFont& a : Added())
        if (a.path == path)
            return int(a.families.size());
    int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0)
        return 0;
    AddedFont a;
    a.path = path;
    a.id = id;
    a.families = QFontDatabase::applicationFontFamilies(id);
    Added().push_back(a);
    // These are keyed by the records retired below, which RealizeFont no longer hands out.
    Rendered().clear();
    // Faces that fell back before may now be found.
    for (auto& e : Cache())
        Retired().push_back(std::move(e.second));
    Cache().clear();
    ++g_fontGeneration;
    return int(a.families.size());
}

// False when the path was not added. The id is used before the erase, which invalidates the
// iterator, so the loop ends there.
bool QtHost::RemoveFont(const std::string& path) {
    auto& added = Added();
    for (auto it = added.begin(); it != added.end(); ++it) {
        if (it->path != path)
            continue;
        QFontDatabase::removeApplicationFont(it->id);
        added.erase(it);
        Rendered().clear();
        for (auto& e : Cache())
            Retired().push_back(std::move(e.second));
        Cache().clear();
        ++g_fontGeneration;
        return true;
    }
    return false;
}

} // namespace hv::qt
