/*
 * Maps the output choice to Word's save-format code, then maps a code to the target extension.
 * Each code saveFormatCode returns has a case in targetExtensionOf.
 */
#include "targetFormats.h"

#include <stdexcept>

std::uint8_t saveFormatCode(OutputChoice choice, bool docxInputChecked, int wordMajorVersion)
{
    switch (choice) {
    case OutputChoice::Txt:
        return 3;
    case OutputChoice::Htm:
        // Version 9 gives 8 and version 10 gives 10; targetExtensionOf turns both into ".htm".
        return wordMajorVersion < 10 ? 8 : 10;
    case OutputChoice::Rtf:
        return 6;
    case OutputChoice::Pdf:
        return 17;
    case OutputChoice::Odt:
        return 23;
    case OutputChoice::First:
        break;
    }
    // Only First reaches here: docx input checked gives 0 (".doc"), otherwise 16 (".docx").
    return docxInputChecked ? 0 : 16;
}

std::string targetExtensionOf(std::uint8_t formatCode)
{
    switch (formatCode) {
    case 0:
        return ".doc";
    case 16:
        return ".docx";
    case 8:
    case 10:
        return ".htm";
    case 3:
        return ".txt";
    case 6:
        return ".rtf";
    case 17:
        return ".pdf";
    case 23:
        return ".odt";
    default:
        throw std::invalid_argument("No output extension for save format " + std::to_string(formatCode));
    }
}
