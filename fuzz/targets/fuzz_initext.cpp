// links: hvini_lib hvgui hvplatform hvcore
// fuzz-options: -max_len=70000 -len_control=20
// Files of any content opened in the INI editor: what goes into the text
// area, and what a save writes. A file the editor may save is written and
// read back: the text comes back as it was saved, and saving it again
// changes nothing.
#include "inieditor/IniText.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    std::ofstream("FUZZ.INI", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    IniFileText opened;
    std::string error;
    if (!ReadIniFile("FUZZ.INI", opened, error))
        return 0;
    const std::string saved = IniFileBytes(opened.Text);
    if (IniFileBytes(saved) != saved)
        std::abort(); // saving twice must not add line ends
    if (opened.ReadOnly)
        return 0;
    if (!IniTextFits(opened.Text) || !WriteIniFile("FUZZ.INI", opened.Text, error))
        std::abort(); // a file the editor opened for saving must save
    IniFileText again;
    if (!ReadIniFile("FUZZ.INI", again, error) || again.Text != saved || again.ReadOnly)
        std::abort();
    return 0;
}
