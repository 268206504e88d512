// A PNG's parts checked against the file's size before the toolkit reads it.
#pragma once

#include <string>

class QIODevice;

namespace hv::qt {

// False, with `why` set, for a PNG on `device` with a part (chunk) that claims
// more bytes than the file holds: the PNG library would set that much memory
// aside before reading it. With `wholeFile` false only the parts before the
// pixels are looked at (what the file information reads). Other files pass.
bool PngChunksFit(QIODevice& device, std::string& why, bool wholeFile);

} // namespace hv::qt
