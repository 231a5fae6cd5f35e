#pragma once

// The word processor's calls that convert one document. The batch run makes
// them through TForm1::convFile; tests, benchmarks and other converters call
// this same sequence.

#include "automation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a conversion may add to Word's plain Open and SaveAs: the password
// to open the document with (Open's PasswordDocument), and options for the
// engine's export filter, each set on the document before its SaveAs.
struct ConversionExtras
{
    std::string password;
    std::vector<std::pair<std::string, automation::Variant>> exportOptions;
};

// Has Word open source and save it as target in Word's save-format code
// formatCode: a blank document is added, visible := false, Open, then
// Item(1).SaveAs. The closing block, item(1).Close and visible := false,
// runs after a failure too. showStatus (may be empty) hears "Opening",
// "Converting" and "Saving" as each step begins. Throws
// automation::AutomationError; an error of the closing block is the one that
// leaves.
void convertDocument(const automation::Variant &word, const std::string &source, const std::string &target,
                     std::int32_t formatCode, const std::function<void(const std::string &)> &showStatus = {},
                     const ConversionExtras &extras = {});

// What convertDocument's showStatus hears for source and target, in order.
std::array<std::string, 3> conversionStatusTexts(const std::string &source, const std::string &target);
