/*
 * Trims, splits and converts single-byte text. The field splitters consume their argument from the
 * front, so repeated calls walk through a delimited record, and the numeric splitter sends its
 * field through the same parser that serves both integer conversions. That parser reports bad text
 * as a failure, which the conversions turn into 0, so a caller cannot tell a malformed field from
 * a real zero.
 */
#include "common/core/TarnStr.h"

#include <limits>

namespace hv {

std::string String_Clean(std::string_view s) {
    size_t b = 0;
    while (b < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[b]);
        if (c > 32 || c == 1)
            break;
        ++b;
    }
    size_t e = s.size();
    while (e > b && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

std::string String_UpCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return r;
}

uint16_t FindRight(char InChar, std::string_view s) {
    size_t p = s.rfind(InChar);
    return p == std::string_view::npos ? 0 : uint16_t(p + 1);
}

std::string RipStringX(std::string& Tstring, char DivChar) {
    size_t p = Tstring.find(DivChar);
    if (p == std::string::npos) {
        std::string r = String_Clean(Tstring);
        Tstring.clear();
        return r;
    }
    std::string r = String_Clean(std::string_view(Tstring).substr(0, p));
    // Erasing the delimiter too puts the next field at the front: "a, b,c" returns "a" and leaves
    // " b,c", whose leading space goes when that field is taken.
    Tstring.erase(0, p + 1);
    return r;
}

std::string RipString(std::string& Tstring) { return RipStringX(Tstring, ','); }

int16_t RipNum(std::string& Tstring) { return AToI(RipString(Tstring)); }

std::string ExtractToken(std::string_view Source, std::string_view Token, bool Bracks) {
    std::string src(Source);
    if (Bracks)
        src += ')';
    // Closes a value that ends the text, so the search for a space finds an end there as well.
    src += ' ';
    if (Token.empty())
        return {};
    size_t p = src.find(Token);
    if (p == std::string::npos)
        return {};
    std::string rest = src.substr(p + Token.size());
    size_t cut = rest.find(Bracks ? ')' : ' ');
    if (cut != std::string::npos)
        rest.erase(cut);
    // Without Bracks a closing bracket may still cling to the value: "(USER=JOE)" with "USER=" is
    // cut to "JOE)" and then to "JOE".
    if (!rest.empty() && rest.back() == ')')
        rest.pop_back();
    return rest;
}

namespace {
// The conversion behind AToI and AToL: false for anything that is not a
// whole number that fits in 32 bits.
bool ParseInt32(std::string_view text, int32_t& out) {
    std::string s = String_Clean(text);
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i == s.size())
        return false;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') {
        neg = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return false;
    int64_t v = 0;
    if (s[i] == '$') {
        ++i;
        if (i == s.size())
            return false;
        for (; i < s.size(); ++i) {
            char c = s[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            v = v * 16 + d;
            // Tested after each digit, so v cannot overflow 64 bits however long the text is.
            if (v > 0xFFFFFFFFll)
                return false;
        }
        // Hexadecimal text names the 32-bit pattern: $FFFFFFFF is -1.
        uint32_t bits = uint32_t(v);
        int32_t r = int32_t(bits);
        // Negating as unsigned stays defined for $80000000, which is its own negative.
        out = neg ? int32_t(0u - bits) : r;
        return true;
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // One above the maximum is let through because the sign is applied later: "-2147483648" is
        // valid, while the same digits without the minus fail the final range test.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    if (neg)
        v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    out = int32_t(v);
    return true;
}
} // namespace

int32_t AToL(std::string_view Tstring) {
    int32_t v = 0;
    return ParseInt32(Tstring, v) ? v : 0;
}

// The kept bits are read as signed: "40000" gives -25536 and "65536" gives 0.
int16_t AToI(std::string_view Tstring) { return int16_t(uint16_t(uint32_t(AToL(Tstring)) & 0xFFFF)); }

std::string IToA(int16_t InInt) { return std::to_string(InInt); }

std::string PIToA(int16_t InInt) {
    std::string s = IToA(InInt);
    return InInt < 10 ? "0" + s : s;
}

std::string LToA(int32_t InInt) {
    std::string s = std::to_string(InInt);
    if (s.size() > 8)
        s.resize(8);
    return s;
}

} // namespace hv
