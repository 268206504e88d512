/*
 * Moves INI text between the disk and the editor's text area, and words the captions and messages
 * that go with it. Reading takes a bounded piece of the file and decides whether it may be saved
 * again; writing checks the length once more, adds missing CRs and hands the bytes over for an
 * atomic replacement. Both directions measure a text by its length after saving, so a file opened
 * for editing still fits when it is saved unchanged.
 */
#include "inieditor/IniText.h"

#include "common/core/Paths.h"
#include "common/core/SafeWrite.h"
#include "common/core/TarnStr.h"
#include "common/core/TarnTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hv {

namespace {
// The saved length of a text, without building it.
size_t SavedLength(std::string_view text) {
    // Each LF without a CR before it costs one more byte on disk: "a", LF, "b" is 3 bytes here and
    // 4 once saved. The test must stay the same as in IniFileBytes, or the limit would be checked
    // against a wrong length.
    size_t n = text.size();
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            ++n;
    return n;
}
} // namespace

bool ReadIniFile(std::string_view path, IniFileText& out, std::string& error) {
    const std::string p = ResolvePath(path);
    // Not blocking on a pipe or device: only regular files are opened.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
        ::close(fd);
        return false;
    }
    std::string bytes(kIniReadBuffer, '\0');
    size_t got = 0;
    // A read may return fewer bytes than asked for, so reading goes on until the buffer is full or
    // the file ends; a read interrupted by a signal is tried again.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    // Whether anything lies beyond what was read, without reading it.
    struct stat after;
    // Only a full buffer can leave bytes unread: a file of 48000 bytes gives false, one of 48001
    // gives true.
    const bool more = got == bytes.size() && ::fstat(fd, &after) == 0 && after.st_size > off_t(got);
    ::close(fd);
    bytes.resize(got);

    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    // Nothing in out is touched before this point, so each failure above leaves the caller's
    // values alone.
    out.Why.clear();
    // The length is measured after the cut at a zero byte. When both reasons hold, the length is
    // the one reported.
    if (more || !IniTextFits(bytes))
        out.Why = "it is longer than " + std::to_string(kIniMaxText) + " characters";
    else if (zero != std::string::npos)
        out.Why = "it holds a zero byte, which the text area cannot show";
    out.ReadOnly = !out.Why.empty();
    out.Text = std::move(bytes);
    return true;
}

std::string IniFileBytes(std::string_view text) {
    std::string out;
    out.reserve(SavedLength(text));
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks back in the input, so a CR already there is not doubled.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

bool IniTextFits(std::string_view text) { return SavedLength(text) <= kIniMaxText; }

bool WriteIniFile(std::string_view path, std::string_view text, std::string& error) {
    if (!IniTextFits(text)) {
        error = "The text is longer than " + std::to_string(kIniMaxText) + " characters";
        return false;
    }
    const Status written = WriteFileAtomically(path, IniFileBytes(text));
    if (!written)
        error = written.why();
    return written.ok();
}

std::string IniCaption(std::string_view fileName) {
    if (fileName.empty())
        return std::string(kIniNewCaption);
    std::string name, dir;
    SplitFileName(fileName, name, dir);
    return std::string(kIniCaptionPrefix) + String_UpCase(name);
}

std::string IniPresetName(std::string_view fileName) {
    std::string name, dir;
    SplitFileName(fileName, name, dir);
    return dir + String_UpCase(name);
}

std::string IniSaveChangesQuestion(std::string_view fileName) {
    if (fileName.empty())
        return "Save changes to the new file?";
    std::string name, dir;
    SplitFileName(fileName, name, dir);
    return "Save changes to " + String_UpCase(name) + "?";
}

std::string IniReadOnlyMessage(std::string_view fileName, std::string_view why) {
    return std::string(fileName) + "\ncannot be saved from this editor: " + std::string(why) +
           ".\nIt is open for reading only.";
}

std::string IniOpenErrorMessage(std::string_view fileName, std::string_view reason) {
    return "Cannot open " + std::string(fileName) + "\n" + std::string(reason);
}

std::string IniSaveErrorMessage(std::string_view fileName, std::string_view reason) {
    return "Cannot save " + std::string(fileName) + "\n" + std::string(reason) +
           "\nThe file was left as it was.";
}

} // namespace hv
