#pragma once

// The formats a run saves in: Word's save-format code for the output chosen,
// and the extension of its targets. No Qt here.

#include <cstdint>
#include <string>

// The output radio button checked, in the order a run tests them.
enum class OutputChoice { Txt, Htm, Rtf, First, Pdf, Odt };

// Word's save-format code for the output choice. The first choice names the
// other Word format than the input button checked; web pages are filtered
// from Word 10 on; PDF is 17 and OpenDocument 23 whatever the input.
std::uint8_t saveFormatCode(OutputChoice choice, bool docxInputChecked, int wordMajorVersion);

// ".doc", ".docx", ".htm", ".txt" or ".rtf", and for the command line's
// extras ".pdf" (17) and ".odt" (23); throws std::invalid_argument for any
// other code.
std::string targetExtensionOf(std::uint8_t formatCode);
