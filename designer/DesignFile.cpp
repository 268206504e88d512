/*
 * Turns screen designs into text and back. Reading walks the text line by line: a header word and
 * version first, then one object a line, whose kind and Name=Value fields are picked out by a
 * cursor over that line and put in a DesignItem. Each finished object passes CheckItem, and the
 * list as a whole passes CheckDesign. Writing runs the same two checks, the list first, and hands
 * its text over only when all objects have passed. Both directions report the first error and
 * return no partial result.
 */
#include "designer/DesignFile.h"

#include "common/core/Paths.h"
#include "common/core/TarnStr.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace hv {

namespace {

constexpr std::string_view kHeaderWord = "HVDESIGN";
constexpr int kVersion = 1;

struct KindName {
    int kind;
    std::string_view name;
};
constexpr std::array<KindName, 14> kKinds{{
    {kDesFrame, "Frame"},
    {kDesLine, "Line"},
    {kDesRect, "Box"},
    {kDesFillRect, "FilledBox"},
    {kDesEllipse, "Ellipse"},
    {kDesFillEllipse, "FilledEllipse"},
    {kDesLBox, "Banner"},
    {kDesTBox, "TextRegion"},
    {kDesBitMap, "Picture"},
    {kDesIndent, "IndentedFrame"},
    {kDesExtrude, "ExtrudedFrame"},
    {kDesBevel, "BevelFrame"},
    {kDesIBox, "InputBox"},
    {kDesPlainButton, "PlainButton"},
}};

// The sizes are compared first, so upper-case copies are made only of texts of equal length.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && String_UpCase(a) == String_UpCase(b);
}

// This one test decides whether a Text field is accepted, required and written, so a new kind with
// a text has to be added here.
bool HasText(int kind) {
    return kind == kDesTBox || kind == kDesLBox || kind == kDesIBox || kind == kDesPlainButton;
}

// The fields of a line, as found.
enum Field : int { fX1, fY1, fX2, fY2, fFC, fBC, fText, fButtonID, fFace, fPoints, fWeight, fItalic, fFile, kFields };
// Indexed by Field: ParseDesign uses the position of a matching name as the Field value, so the
// order here must be that of the enum.
constexpr std::array<std::string_view, kFields> kFieldNames{
    "X1", "Y1", "X2", "Y2", "FC", "BC", "Text", "ButtonID", "Face", "Points", "Weight", "Italic", "File"};

// The default covers the four corners and the two colours, which every kind has. WriteDesign
// spells out the same rules in its own conditions; a field written for a kind that is refused here
// would make the file unreadable.
bool FieldBelongs(int kind, int f) {
    switch (f) {
    case fText:
        return HasText(kind);
    case fButtonID:
        return kind == kDesPlainButton;
    case fFace:
    case fPoints:
    case fWeight:
    case fItalic:
        return kind == kDesLBox;
    case fFile:
        return kind == kDesBitMap;
    default:
        return true;
    }
}

bool IsQuoted(int f) { return f == fText || f == fButtonID || f == fFace || f == fFile; }

// The result -1 doubles as the test for "not a hex digit", which Quoted makes before it uses the
// value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over one line. It holds a view, so the text must outlive it and the words it returns.
// For X1=100, Word('=') gives X1 and stays on the sign, Take('=') steps over it, and Word('\0')
// gives 100.
class LineReader {
public:
    explicit LineReader(std::string_view s) : s_(s) {}
    void SkipBlanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t'))
            ++i_;
    }
    bool AtEnd() {
        SkipBlanks();
        return i_ >= s_.size();
    }
    // A word up to a blank or `stop`.
    std::string_view Word(char stop) {
        // The result is empty when the cursor already stands on a blank, on `stop` or at the end;
        // callers turn that into an error through Take or ParseNumber.
        size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ' ' && s_[i_] != '\t' && s_[i_] != stop)
            ++i_;
        return s_.substr(start, i_ - start);
    }
    bool Take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // A quoted text after its opening quote; false with `error` set. No
    // field holds more than kDesFaceMax characters: a longer text is kept
    // only as far as it shows that it is too long.
    bool Quoted(std::string& out, std::string& error) {
        while (i_ < s_.size()) {
            // The cut comes before each step, so a closing quote finds at most 256 characters in
            // `out`. That is still more than any field allows, and CheckItem can refuse it by its
            // size.
            if (out.size() > kDesFaceMax)
                out.resize(kDesFaceMax + 1);
            char c = s_[i_++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character of the line leaves nothing to escape, so it ends
            // as a missing quote.
            if (i_ >= s_.size())
                break;
            char e = s_[i_++];
            if (e == '"' || e == '\\') {
                out += e;
            } else if (e == 'x' && i_ + 1 < s_.size() && HexDigit(s_[i_]) >= 0 && HexDigit(s_[i_ + 1]) >= 0) {
                // For \x41 the digits give 4 * 16 + 1 = 65, the letter A.
                out += char(HexDigit(s_[i_]) * 16 + HexDigit(s_[i_ + 1]));
                i_ += 2;
            } else {
                error = "unknown escape in a text (use \\\" \\\\ or \\xHH)";
                return false;
            }
        }
        error = "a text has no closing quote";
        return false;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

// Both limits are inclusive. The whole view must be used up, so 12a fails, as do a leading plus
// sign and a number too large for long. `out` may have been changed even when the result is false.
bool ParseNumber(std::string_view v, long lo, long hi, long& out) {
    if (v.empty())
        return false;
    const char* b = v.data();
    const char* e = v.data() + v.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && out >= lo && out <= hi;
}

// A piece of a line for an error message: at most 40 characters of it,
// control characters as blanks, and how long it is when it is cut, so that
// a line of megabytes gives a message of one line.
std::string Excerpt(std::string_view s) {
    constexpr size_t kShown = 40;
    std::string out = "\"";
    for (char c : s.substr(0, kShown))
        out += (static_cast<unsigned char>(c) < 32 || c == 127) ? ' ' : c;
    // The count is of the bytes of the whole piece, not of the part shown.
    if (s.size() > kShown)
        out += "...\" (" + std::to_string(s.size()) + " characters)";
    else
        out += '"';
    return out;
}

// The inverse of LineReader::Quoted: a line feed, 10, becomes \x0A, which keeps a text with line
// ends on one line of the file. Bytes from 128 up pass unchanged.
std::string Quote(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : s) {
        // A plain char may be signed; bytes from 128 up would then be negative, count as control
        // characters and index `hex` out of range.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 32 || u == 127) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// The checks every stored object passes, on reading and on writing; "" when
// the item is sound.
std::string CheckItem(const DesignItem& it) {
    // The kind comes first because the later messages put its name in their text.
    const std::string_view kind = DesKindName(it.Kind);
    if (kind.empty())
        return "unknown kind " + std::to_string(it.Kind);
    if (it.FC < 0 || it.FC > 255 || it.BC < 0 || it.BC > 255)
        return "colours run from 0 to 255";
    if (HasText(it.Kind)) {
        if (it.Text.size() > kDesTextMax)
            return "a text holds at most 80 characters";
        // The text is judged by what String_Clean leaves of it, but stored as it was given.
        if (String_Clean(it.Text).empty())
            return std::string("a ") + std::string(kind) + " needs a Text";
    }
    if (it.Kind == kDesPlainButton) {
        // A button whose id dialog was cancelled has none.
        if (it.ButtonID.size() > kDesTextMax)
            return "a ButtonID holds at most 80 characters";
    }
    if (it.Kind == kDesLBox) {
        if (it.Face.size() > kDesFaceMax)
            return "a Face holds at most 255 characters";
        if (String_Clean(it.Face).empty())
            return "a Banner needs a Face";
        // The defaults of DesignItem, 16, 400 and 0, pass these checks, so a Banner line may leave
        // out all three fields.
        if (it.Points < 1 || it.Points > 500)
            return "Points run from 1 to 500";
        if (it.Weight < 0 || it.Weight > 1000)
            return "Weight runs from 0 to 1000";
        if (it.Italic != 0 && it.Italic != 1)
            return "Italic is 0 or 1";
    }
    if (it.Kind == kDesBitMap) {
        if (it.File.size() > kDesFileNameMax)
            return "a File name holds at most 128 characters";
        // LoadDesign appends this name to the pictures directory, so it may carry no path of its
        // own.
        if (!IsBareFileName(it.File) || HasParentReference(it.File))
            return "a Picture's File is a bare file name in the pictures directory";
    }
    return {};
}

// The objects as a whole: the frame first and only there, and not too many.
std::string CheckDesign(const std::vector<DesignItem>& items, size_t& at) {
    // `at` is set on failure only, to the index of the object at fault. For an empty list it is 0
    // although there is no such object, so the caller must check it against the size.
    if (items.empty() || items.front().Kind != kDesFrame) {
        at = 0;
        return "the first object of a design is its Frame";
    }
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].Kind == kDesFrame) {
            at = i;
            return "a design has only one Frame";
        }
    if (items.size() > kDesignMaxObjects) {
        // Counting from 0, this is the first object too many, the 1001st.
        at = kDesignMaxObjects;
        return "a design holds at most 1000 objects";
    }
    return {};
}

} // namespace

// The view points at text that lives as long as the program, so callers may keep it.
std::string_view DesKindName(int kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return {};
}

int DesKindFromName(std::string_view name) {
    for (const KindName& k : kKinds)
        if (SameText(k.name, name))
            return k.kind;
    // No entry of the table has the number 0, which leaves it free to mean "no such kind".
    return 0;
}

DesignParse ParseDesign(std::string_view text) {
    DesignParse r;
    // Drops the objects read so far and returns a copy of the result, so that `return fail(...)`
    // ends the parse in one step.
    auto fail = [&r](int line, std::string why) {
        r.ok = false;
        r.items.clear();
        r.line = line;
        r.error = std::move(why);
        return r;
    };

    bool header = false;
    std::vector<int> itemLines;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // A last line without a line feed is read like the others, while a line feed at the very
        // end does not start another line.
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        LineReader in(line);
        // AtEnd goes first: once it is false the line has a character that is not blank, so the
        // search finds one and the index is valid.
        if (in.AtEnd() || line[line.find_first_not_of(" \t")] == ';')
            continue;
        std::string_view word = in.Word('\0');
        if (!header) {
            long version = 0;
            in.SkipBlanks();
            std::string_view v = in.Word('\0');
            // Versions up to 99999 are accepted as numbers here, so that HVDESIGN 2 gets the
            // message about an unknown version and not the one about a foreign file.
            if (!SameText(word, kHeaderWord) || !ParseNumber(v, 0, 99999, version) || !in.AtEnd())
                return fail(lineNo, "not a design file (its first line is \"HVDESIGN 1\")");
            if (version != kVersion)
                return fail(lineNo, "design files of version " + std::to_string(version) + " are not known here");
            header = true;
            continue;
        }

        DesignItem it;
        it.Kind = DesKindFromName(word);
        if (it.Kind == 0)
            return fail(lineNo, "unknown kind " + Excerpt(word));
        // A Frame line without colours gets the 7 and 7 that EasleObj::MakeFrame uses, in place of
        // the 1 and 15 of the other kinds.
        if (it.Kind == kDesFrame)
            it.FC = it.BC = 7;
        std::array<bool, kFields> seen{};
        while (!in.AtEnd()) {
            std::string_view name = in.Word('=');
            // The sign must follow the name directly: in X1 =5 the word ends at the blank and Take
            // fails.
            if (!in.Take('='))
                return fail(lineNo, "expected Name=Value, found " + Excerpt(name));
            int f = 0;
            while (f < kFields && !SameText(kFieldNames[size_t(f)], name))
                ++f;
            if (f == kFields)
                return fail(lineNo, "unknown field " + Excerpt(name));
            if (!FieldBelongs(it.Kind, f))
                return fail(lineNo, "a " + std::string(DesKindName(it.Kind)) + " has no field " +
                                        std::string(kFieldNames[size_t(f)]));
            // Without this a second value would silently replace the first; the same array shows
            // below which corners are missing.
            if (seen[size_t(f)])
                return fail(lineNo, "the field " + std::string(kFieldNames[size_t(f)]) + " appears twice");
            seen[size_t(f)] = true;

            if (IsQuoted(f)) {
                std::string value, error;
                if (!in.Take('"'))
                    return fail(lineNo, "the value of " + std::string(kFieldNames[size_t(f)]) +
                                            " is a text in double quotes");
                if (!in.Quoted(value, error))
                    return fail(lineNo, error);
                switch (f) {
                case fText: it.Text = std::move(value); break;
                case fButtonID: it.ButtonID = String_UpCase(String_Clean(value)); break;
                case fFace: it.Face = std::move(value); break;
                default: it.File = std::move(value); break;
                }
                continue;
            }
            long n = 0;
            std::string_view v = in.Word('\0');
            const bool colour = f == fFC || f == fBC;
            // The limits are those of int16_t, so the conversion below loses nothing. Points,
            // Weight and Italic get their narrower ranges from CheckItem.
            if (!ParseNumber(v, colour ? 0 : -32768, colour ? 255 : 32767, n))
                return fail(lineNo, "the value of " + std::string(kFieldNames[size_t(f)]) + " is " +
                                        (colour ? "a number from 0 to 255" : "a number from -32768 to 32767"));
            const int16_t n16 = int16_t(n);
            switch (f) {
            case fX1: it.X1 = n16; break;
            case fY1: it.Y1 = n16; break;
            case fX2: it.X2 = n16; break;
            case fY2: it.Y2 = n16; break;
            case fFC: it.FC = n16; break;
            case fBC: it.BC = n16; break;
            case fPoints: it.Points = n16; break;
            case fWeight: it.Weight = n16; break;
            default: it.Italic = n16; break;
            }
        }
        // The corners are the fields demanded of every kind; the others have defaults, which
        // CheckItem then judges.
        for (int f : {fX1, fY1, fX2, fY2})
            if (!seen[size_t(f)])
                return fail(lineNo, "the field " + std::string(kFieldNames[size_t(f)]) + " is missing");
        if (it.Kind == kDesIBox)
            it.Text = String_UpCase(it.Text);
        if (std::string why = CheckItem(it); !why.empty())
            return fail(lineNo, why);
        r.items.push_back(std::move(it));
        itemLines.push_back(lineNo);
        // Object 1001 is still stored before the loop stops, so CheckDesign sees the excess and
        // its line can be reported, without reading the rest of a huge file.
        if (r.items.size() > kDesignMaxObjects)
            break;
    }
    // An empty text leaves lineNo at 0, but error lines count from 1.
    if (!header)
        return fail(std::max(lineNo, 1), "not a design file (its first line is \"HVDESIGN 1\")");
    size_t at = 0;
    // itemLines runs parallel to r.items. A header with no objects gives `at` 0 and an empty
    // itemLines, and the last line read is reported.
    if (std::string why = CheckDesign(r.items, at); !why.empty())
        return fail(at < itemLines.size() ? itemLines[at] : lineNo, why);
    r.ok = true;
    return r;
}

// `out` is assigned in the last step, so a failure leaves it as it was. `error` may be null.
bool WriteDesign(const std::vector<DesignItem>& items, std::string& out, std::string* error) {
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    size_t at = 0;
    if (std::string why = CheckDesign(items, at); !why.empty())
        return fail(why);
    std::string text = std::string(kHeaderWord) + " " + std::to_string(kVersion) + "\r\n";
    for (const DesignItem& it : items) {
        if (std::string why = CheckItem(it); !why.empty())
            return fail(why);
        text += DesKindName(it.Kind);
        // Each field brings its own leading blank, so it can follow the kind or any other field
        // directly.
        auto num = [&text](std::string_view name, int v) {
            text += ' ';
            text += name;
            text += '=';
            text += std::to_string(v);
        };
        auto str = [&text](std::string_view name, std::string_view v) {
            text += ' ';
            text += name;
            text += '=';
            text += Quote(v);
        };
        num("X1", it.X1);
        num("Y1", it.Y1);
        num("X2", it.X2);
        num("Y2", it.Y2);
        num("FC", it.FC);
        num("BC", it.BC);
        if (HasText(it.Kind))
            str("Text", it.Text);
        if (it.Kind == kDesPlainButton)
            str("ButtonID", it.ButtonID);
        if (it.Kind == kDesLBox) {
            str("Face", it.Face);
            num("Points", it.Points);
            num("Weight", it.Weight);
            num("Italic", it.Italic);
        }
        if (it.Kind == kDesBitMap)
            str("File", it.File);
        text += "\r\n";
    }
    out = std::move(text);
    return true;
}

} // namespace hv
