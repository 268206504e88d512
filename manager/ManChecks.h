// What the manager tells the operator when it starts with a configuration
// that cannot give it a panel: a configuration home that does not exist,
// and an "HV_MAN.CFG" that is missing, unreadable or holds no button. The
// panel comes up as it would anyway; these only say why it is empty.
#pragma once

#include <string>
#include <vector>

namespace hv {

// One text per thing that is wrong, each naming the folder or file and what
// is wrong with it; empty when all is well. `buttons` is how many buttons
// HV_MAN.CFG gave. Call after Load_HV_INI.
std::vector<std::string> ManStartProblems(int buttons);

} // namespace hv
