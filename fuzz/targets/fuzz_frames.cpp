// links: hvcore hvchannel
// Node channel frames and the 258-byte NodeTalk record from any bytes.
#include "common/core/NodeTalkRec.h"
#include "platform/posix/Frame.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A stream of frames as a receiver takes it apart.
    while (!bytes.empty()) {
        Frame f;
        FrameDecode d = DecodeFrame(bytes, f);
        if (d.status == FrameDecode::Incomplete)
            break;
        size_t drop = d.used + d.skip;
        if (drop == 0)
            break;
        if (d.status == FrameDecode::Complete) {
            NodeTalkRec rec;
            if (FromBytes(f.data, rec)) {
                std::string out;
                (void)ToBytes(rec, out);
            }
            std::string again;
            (void)EncodeFrame(f, again);
        }
        bytes.remove_prefix(std::min(drop, bytes.size()));
    }
    NodeTalkRec rec;
    (void)FromBytes(std::string_view(reinterpret_cast<const char*>(data), size), rec);
    return 0;
}
