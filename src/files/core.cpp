/*
 * Holds the confirmed source folder and formats sizes as kilobytes.
 */
#include "core.h"

std::string SourceFolder;

std::string sizeText(std::int64_t bytes)
{
    if (bytes <= 0)
        return "0 KB";
    return std::to_string(bytes / 1024 + 1) + " KB";
}
