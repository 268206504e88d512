// Cleaning, upper-casing, field splitting, token extraction and decimal
// numbers: the small toolbox every program of the suite uses on its text.
// Strings hold single-byte characters; nothing here converts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

// Longest text a host string holds; operations that build longer text cut it.
inline constexpr size_t kMaxString = 255;

// Removes leading characters of code 0 and 2..32 (a code 1 stops the
// trimming and stays) and trailing spaces (only code 32; tabs at the end stay).
std::string String_Clean(std::string_view InString);

// a..z become A..Z; every other character is left as it is.
std::string String_UpCase(std::string_view InString);

// Position (from 1) of the last InChar in InString; 0 when there is none.
uint16_t FindRight(char InChar, std::string_view InString);

// Takes the field before the first DivChar off the front of Tstring and
// returns it cleaned; Tstring keeps the (uncleaned) text after DivChar.
// Without a DivChar the whole cleaned string is returned and Tstring empties.
std::string RipStringX(std::string& Tstring, char DivChar);
std::string RipString(std::string& Tstring);
int16_t RipNum(std::string& Tstring);

// The text that follows Token in Source, up to the next space (or the next
// ")" when Bracks): ExtractToken("NODE=3 USER=JOE", "USER=", false) is "JOE".
std::string ExtractToken(std::string_view Source, std::string_view Token, bool Bracks);

// Decimal (optional sign) or "$" hexadecimal; anything else, an empty text or
// a value beyond 32 bits gives 0. AToI keeps the low 16 bits.
int16_t AToI(std::string_view Tstring);
int32_t AToL(std::string_view Tstring);

std::string IToA(int16_t InInt);
// IToA with a "0" in front of values below 10 ("07").
std::string PIToA(int16_t InInt);
// Decimal text cut to its first 8 characters.
std::string LToA(int32_t InInt);

} // namespace hv
