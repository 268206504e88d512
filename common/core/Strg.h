// The classic string primitives, counting characters from 1 as the host's
// programs do. Positions are bytes.
#pragma once

#include <string>
#include <string_view>

namespace hv {

// Up to Count characters from position Index. An Index below 1 counts as 1;
// an Index past the end or a Count of 0 or less gives an empty string.
std::string Copy(std::string_view S, int Index, int Count);

// Removes the characters Copy would return.
void Delete(std::string& S, int Index, int Count);

// 1-based position of the first occurrence of Sub in S; 0 when absent and
// for an empty Sub.
int Pos(std::string_view Sub, std::string_view S);

} // namespace hv
