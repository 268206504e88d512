// The window form of DISCFEED: the area picker, the file dialog and the
// status bar over the same import as the batch form (Import.h).
#pragma once

#include "common/core/RamFile.h"
#include "common/gui/AreaWin.h"
#include "common/gui/W_Bcon.h"

#include <string>

namespace hv {

// The importer's main window, "Harborvue CD-ROM Importer".
class DiscFeedWin : public TAreaWin {
    HV_DECLARE_RESPONSE_TABLE(DiscFeedWin);

public:
    DiscFeedWin();

    std::string ImpName;   // the chosen list, or "N/A"
    std::string Summary;   // after the import: what it wrote and left out, on one line
    StatBar* Bar = nullptr; // the import's progress
    FileObj ImportFile = nullptr;

    void Paint(HDC dc, PAINTSTRUCT& ps) override;
    // The file dialog "File to Import": the chosen list's full name, or
    // empty when it was cancelled.
    std::string FindImport();
    // User message 403 from the picker: the area, then the list, then the
    // import.
    void SelectArea(TMessage& msg);
    // The import into the selected area with the status bar following it.
    // Its summary is shown under the bar; the program ends two seconds after
    // the last entry, or, when anything of the list was left out, once the
    // operator has read the summary in a message box.
    void MakeDB();
};

} // namespace hv
