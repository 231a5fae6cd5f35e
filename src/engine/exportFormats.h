#pragma once

// Word's save formats as the engine's export filters.

#include <cstdint>

struct ExportFormat
{
    const char *filter;
    const char *options;
    // The filter writes files of its own beside the document (a web page's pictures).
    bool writesBeside = false;
};

// Word's save-format codes, as far as the program uses them (PDF 17 and
// OpenDocument 23 beside Word's own). Throws
// automation::AutomationError for any other code.
ExportFormat exportFormatOf(std::int32_t code);
