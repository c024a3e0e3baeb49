// The %q rendering of a byte string in command-line messages.
#pragma once

#include <string>
#include <string_view>

namespace multisum::cli {

// TEXT between double quotes, with `"` and `\` escaped, the control
// characters 7 to 13 as \a \b \t \n \v \f \r, other control bytes, DEL and
// bytes outside valid UTF-8 as \xNN, other non-printable characters as \uNNNN
// or \UNNNNNNNN, and printable characters unchanged.
std::string QuoteText(std::string_view text);

// Whether CODE_POINT is a letter, mark, number, punctuation or symbol, or
// the ASCII space.
bool IsPrintable(char32_t code_point);

}  // namespace multisum::cli
