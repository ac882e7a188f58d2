// Japanese texts are written in the source as UTF-8; the console takes Shift-JIS.
#pragma once
#include <string>

namespace platform {
// Shift-JIS bytes of a UTF-8 text, converted once and cached for the life of the program.
const char* sjis(const char* utf8);
// UTF-8 text of Shift-JIS bytes (for dumps).
std::string sjis_to_utf8(const std::string& sjis_bytes);
}  // namespace platform
