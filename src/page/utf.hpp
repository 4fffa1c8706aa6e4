#pragma once

#include <string>
#include <string_view>

namespace quillet::page {

// UTF-8 to UTF-16 and back for texts that cross into or out of a page engine. Neither fails:
// a broken sequence (a stray or cut-off byte, an overlong form, an encoded surrogate, a value
// past U+10FFFF; an unpaired surrogate) becomes U+FFFD, one for each maximal broken part, as
// the web's own decoders count them, so the rest of the text arrives whole.
std::u16string utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::u16string_view utf16);

}  // namespace quillet::page
