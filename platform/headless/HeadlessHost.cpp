// The host without a desktop: windows are kept and drawn by the window
// system as everywhere, but none shows; text has metrics (a cell of the
// height asked for, every character half as wide) and no pixels; every
// dialog a person would answer is cancelled; the wait is a poll of the
// watched descriptors. For tests and fuzz targets that need no pixels of
// text, and runs where no toolkit may start (HV_HOST=headless).
#include "platform/win/Host.h"
#include "platform/win/Loop.h"

#include <algorithm>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace hv::win {

namespace {

// Immutable once built: the metrics and the widths all come from the cell and the advance fixed in
// the constructor, so measured text and reported metrics agree.
class HeadlessFont final : public Font {
public:
    // A negative height counts by its size, so 20 and -20 both give a cell of 20, and 0 gives 16.
    // A width of 0 or less becomes half the cell but at least 1, since a cell of 1 would halve to
    // 0. advance_ reads cell_, so cell_ must stay declared before it.
    explicit HeadlessFont(const LOGFONT& lf)
        : lf_(lf), cell_(lf.lfHeight > 0 ? lf.lfHeight : lf.lfHeight < 0 ? -lf.lfHeight : 16),
          advance_(lf.lfWidth > 0 ? lf.lfWidth : std::max(1, cell_ / 2)) {}
    const LOGFONT& Logical() const override { return lf_; }
    int Cell() const override { return cell_; }
    void Metrics(TEXTMETRIC* tm) const override {
        *tm = TEXTMETRIC{};
        tm->tmHeight = cell_;
        // Taking the descent from the cell makes the two add up to the height whatever the
        // rounding: a cell of 16 gives 13 and 3.
        tm->tmAscent = cell_ - cell_ / 5;
        tm->tmDescent = cell_ / 5;
        tm->tmAveCharWidth = advance_;
        tm->tmMaxCharWidth = advance_;
        tm->tmWeight = lf_.lfWeight > 0 ? lf_.lfWeight : 400;
        tm->tmItalic = BYTE(lf_.lfItalic != 0);
        tm->tmUnderlined = BYTE(lf_.lfUnderline != 0);
        tm->tmStruckOut = BYTE(lf_.lfStrikeOut != 0);
        tm->tmPitchAndFamily = lf_.lfPitchAndFamily;
        tm->tmCharSet = lf_.lfCharSet;
    }
    // Counts bytes, line breaks and tabs included: three bytes at an advance of 8 are 24 wide.
    int Width(std::string_view text) const override { return int(text.size()) * advance_; }
    void Glyphs(int, int, std::string_view, const std::function<void(int, int, int)>&) const override {}

private:
    LOGFONT lf_;
    int cell_;
    int advance_;
};

class NoDesktop final : public Host {
public:
    void Start() override {}
    bool Offscreen() const override { return true; }
    SIZE ScreenSize() const override { return SIZE{0, 0}; }
    void Beep() override {}
    void ProcessEvents() override { Poll(0); }
    void WaitForEvents(int timeoutMs) override { Poll(timeoutMs); }
    // Also arms a descriptor again after Poll has reported it; without a new call it is not
    // reported a second time.
    void WatchFd(int fd) override { armed_[fd] = true; }
    void UnwatchFd(int fd) override { armed_.erase(fd); }

    std::unique_ptr<HostWindow> CreateWindow(WindowRec*) override { return std::make_unique<HostWindow>(); }
    void ShowWindow(WindowRec*, bool) override {}
    void PlaceWindow(WindowRec*) override {}
    void SetTitle(WindowRec*) override {}
    void Present(WindowRec*) override {}
    void Activate(WindowRec*) override {}
    void Raise(WindowRec*) override {}
    void Focus(WindowRec*) override {}
    void SetMenuBar(WindowRec*, const std::vector<MenuView>*) override {}
    void SetWaitCursor(bool) override {}
    bool Compose(WindowRec*, std::vector<uint32_t>&, int&, int&) override { return false; }
    bool WriteSnapshot(WindowRec*, const std::string&) override { return false; }
    uint16_t LoadIcon(std::string_view) override { return 0; }
    std::unique_ptr<EditControl> CreateEdit(WindowRec*, TEdit*, bool, bool) override { return nullptr; }

    const Font* RealizeFont(const LOGFONT& lf) override {
        // The bars keep neighbouring numbers apart: height 1 with width 12 must not share a key
        // with height 11 and width 2.
        const std::string key = lf.lfFaceName + '|' + std::to_string(lf.lfHeight) + '|' + std::to_string(lf.lfWidth) +
                                '|' + std::to_string(lf.lfWeight) + '|' + std::to_string(lf.lfItalic) +
                                std::to_string(lf.lfUnderline) + std::to_string(lf.lfStrikeOut) + '|' +
                                std::to_string(lf.lfPitchAndFamily) + '|' + std::to_string(lf.lfCharSet);
        // A new key gets an empty pointer here, filled just below through the reference. Entries
        // are not removed or replaced, so a returned font stays valid as long as the host.
        std::unique_ptr<HeadlessFont>& f = fonts_[key];
        if (!f)
            f = std::make_unique<HeadlessFont>(lf);
        return f.get();
    }
    int FontGeneration() const override { return 1; }
    int AddFont(const std::string&) override { return 0; }
    bool RemoveFont(const std::string&) override { return false; }

    std::optional<int> AskMessageBox(HWND, std::string_view, std::string_view, UINT) override { return std::nullopt; }
    std::optional<std::string> AskInput(HWND, std::string_view, std::string_view, std::string_view, size_t) override {
        return std::nullopt;
    }
    std::optional<std::string> AskFile(HWND, const std::string&, const std::string&, const std::vector<FileFilter>&,
                                       int&, const std::string&,
                                       const std::function<bool(const std::string&, std::string&)>&) override {
        return std::nullopt;
    }
    bool AskFont(HWND, LOGFONT&, bool, int&) override { return false; }

private:
    // The armed descriptors that are readable are reported once each.
    void Poll(int timeoutMs) {
        // A list of its own, so that a callback which watches or unwatches descriptors does not
        // disturb the loop below.
        std::vector<pollfd> fds;
        for (const auto& [fd, armed] : armed_)
            if (armed)
                fds.push_back(pollfd{fd, POLLIN, 0});
        // With nothing armed this is a plain sleep of timeoutMs. A time-out, an error or an
        // interrupting signal all return with nothing reported.
        if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
            return;
        for (const pollfd& p : fds)
            if (p.revents != 0) {
                // Looked up afresh, because a callback earlier in this round may have unwatched or
                // disarmed this descriptor.
                auto it = armed_.find(p.fd);
                if (it == armed_.end() || !it->second)
                    continue;
                // Disarmed before the callback, not after: a WatchFd made inside it would
                // otherwise be overwritten, and a nested Poll would report the same descriptor
                // again.
                it->second = false;
                FdReadable(p.fd);
            }
    }

    // True while a report is due, false once it has been made; an unwatched descriptor has no
    // entry.
    std::map<int, bool> armed_;
    std::map<std::string, std::unique_ptr<HeadlessFont>> fonts_;
};

} // namespace

Host& HeadlessHost() {
    static NoDesktop host;
    return host;
}

} // namespace hv::win
