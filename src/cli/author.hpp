#pragma once

namespace multisum::cli {

// Prints the five-line notice with the maker's contact details.
void AuthorInformation();

}  // namespace multisum::cli
