#include "common/core/NodeTalkRec.h"

#include "common/core/Records.h"

namespace hv {

bool NodeTalkTextFits(std::string_view text) {
    return text.size() <= NodeTalkRec::MaxText && text.find('\0') == std::string_view::npos;
}

bool FromBytes(std::string_view bytes, NodeTalkRec& rec) {
    if (bytes.size() != NodeTalkRec::Size) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    rec.ComID = le::u16(p + 0);
    rec.ComMsg = le::zeroText(p + 2, NodeTalkRec::MaxText);
    return true;
}

bool ToBytes(const NodeTalkRec& rec, std::string& out) {
    if (!NodeTalkTextFits(rec.ComMsg)) return false;
    uint8_t b[NodeTalkRec::Size];
    le::put16(b + 0, rec.ComID);
    le::putZeroText(b + 2, NodeTalkRec::TextField, rec.ComMsg);
    out.assign(reinterpret_cast<const char*>(b), sizeof b);
    return true;
}

} // namespace hv
