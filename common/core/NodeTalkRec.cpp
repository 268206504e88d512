#include "common/core/NodeTalkRec.h"

namespace hv {

bool NodeTalkTextFits(std::string_view text) {
    return text.size() <= NodeTalkRec::MaxText && text.find('\0') == std::string_view::npos;
}

bool FromBytes(std::string_view bytes, NodeTalkRec& rec) {
    if (bytes.size() != NodeTalkRec::Size) return false;
    record::Read(kNodeTalkLayout, reinterpret_cast<const uint8_t*>(bytes.data()), rec);
    // A text that fills its field with no zero byte reads as its first 255
    // characters, the most a text may have.
    if (rec.ComMsg.size() > NodeTalkRec::MaxText)
        rec.ComMsg.resize(NodeTalkRec::MaxText);
    return true;
}

bool ToBytes(const NodeTalkRec& rec, std::string& out) {
    if (!NodeTalkTextFits(rec.ComMsg)) return false;
    uint8_t b[NodeTalkRec::Size];
    record::Write(kNodeTalkLayout, rec, b);
    out.assign(reinterpret_cast<const char*>(b), sizeof b);
    return true;
}

} // namespace hv
