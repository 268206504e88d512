// HV_PREV's compile: a small JPEG preview of every listed GIF picture of a
// file area, appended to the area's ".PRV" file and recorded in the
// picture's index record. The window form and the batch form run the same
// compile; they differ in what they show.
//
// Every step of a picture (its work copy, decoding, scaling, compression,
// reading the compressed file back, removing it) runs on a pool of worker
// threads (one per core the program may run on), each picture in its own
// folder of the run's work directory; the area's files are touched only by
// the calling thread, which stores the finished previews in index order.
#pragma once

#include "common/core/GoFile.h"
#include "common/core/PreviewRule.h"

#include <cstdint>
#include <string>

namespace hv {

inline constexpr int kPreviewQuality = 45;

// What became of one picture.
struct PictureReport {
    std::string name;    // FIL_NAME
    int32_t id = 0;      // FIL_ID
    bool stored = false; // a preview was stored
    int32_t fullWidth = 0, fullHeight = 0;
    PreviewSize preview;
    int32_t bytes = 0;   // bytes stored
    int quality = kPreviewQuality;
    int infoError = 0;   // the imaging library's code when the file information could not be read
    std::string why;     // why no preview was stored
};

struct CompileResult {
    int32_t pictures = 0;     // GIF pictures met in the index window
    int32_t stored = 0;       // previews stored
    int32_t skipped = 0;      // pictures left without a preview
    int64_t bytes = 0;        // bytes added to the .PRV file
    int32_t resetRecords = 0; // index records whose old preview fields were cleared
};

// What the compile shows and lets run. The batch form prints the reports;
// the window form also shows each new preview.
class CompileObserver {
public:
    virtual ~CompileObserver() = default;
    // Called five times before each picture (the window form lets one
    // pending window message run each time; a quit request met there
    // unwinds out of the compile).
    virtual void LetMessagesRun();
    // True when each preview is also to be converted for this screen and
    // shown (ShowPreview).
    virtual bool WantsDisplay() const { return false; }
    // The screen's bits per pixel for the display bitmap (4, 8 or 24).
    virtual int ScreenBits() const { return 24; }
    // A new preview, as the bitmap file "TEMPDRAW.BMP" of the screen's depth.
    virtual void ShowPreview(const std::string& /*bitmapFile*/, const PictureReport& /*report*/) {}
    // Every picture, in index order, once it is done. A picture left
    // without a preview has also been named on the console with the reason.
    virtual void PictureDone(const PictureReport& /*report*/) {}
    // True when the compile is to count its pictures before it starts
    // (a pass over the index window's headers) and say how many there are
    // through PicturesAhead, for a progress display.
    virtual bool WantsPictureCount() const { return false; }
    virtual void PicturesAhead(int32_t /*pictures*/) {}
};

struct CompileOptions {
    // Largest preview stored; a larger one is compressed again at lower
    // qualities until it fits. The width of PREV_LEN.
    int32_t maxPreviewBytes = kMaxPreviewBytes;
    // Worker threads; 0: one per core the program may run on. 1 runs every
    // picture on the calling thread.
    int workers = 0;
    // Pixels of the pictures being worked on at once, shared by the
    // workers; a picture with more pixels than that is skipped. 0: a
    // quarter of the machine's memory, at most half of what the program's
    // memory limits leave, at 8 bytes a pixel.
    int64_t pixelBudget = 0;
};

// Compiles the area selected in `area` (SetBaseIndex): takes the area's
// writer lock (waiting a few seconds for DISCFEED or another HV_PREV,
// letting messages run), clears the preview fields of every index record,
// then removes the preview file, then makes the preview of every index
// record in the window whose FIL_NAME holds ".GIF". Pictures that cannot be
// read are reported and skipped. An I/O failure on the area's files ends
// the program (RunError); a lock that stays taken and a missing work
// directory are reported through `why` with false, nothing changed.
bool Compile(GoFObj& area, CompileObserver& observer, CompileResult& result, std::string& why,
             const CompileOptions& options = {});

// Worker threads Compile uses for CompileOptions::workers = 0: the cores the
// program may run on (its CPU affinity), at most 32.
int DefaultWorkerCount();

} // namespace hv
