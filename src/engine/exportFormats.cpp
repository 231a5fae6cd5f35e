/*
 * Maps a Word save-format code to an export filter name and an option string. Codes 8 and 10 share
 * the web-page filter, which writes beside the document, and unknown codes throw.
 */
#include "exportFormats.h"

#include "automation.h"

#include <string>

using automation::AutomationError;

ExportFormat exportFormatOf(std::int32_t code)
{
    switch (code) {
    case 0: return {"MS Word 97", nullptr};
    case 16: return {"MS Word 2007 XML", nullptr};
    case 8:
    case 10: return {"HTML (StarWriter)", nullptr, true};
    case 6: return {"Rich Text Format", nullptr};
    // The charset token must be exactly UTF8: "UTF-8" silently gives 8-bit text.
    case 3: return {"Text (encoded)", "UTF8,LF,,,false"};
    case 17: return {"writer_pdf_Export", nullptr};
    case 23: return {"writer8", nullptr};
    default: throw AutomationError("Unsupported save format code " + std::to_string(code));
    }
}
