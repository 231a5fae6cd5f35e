#include "convertDocument.h"

void convertDocument(const automation::Variant &word, const std::string &source, const std::string &target,
                     std::int32_t formatCode, const std::function<void(const std::string &)> &showStatus,
                     const ConversionExtras &extras)
{
    const auto status = [&showStatus](const std::string &text) {
        if (showStatus)
            showStatus(text);
    };
    // Neither the collection nor a document is kept between steps: Word is
    // asked afresh each time, and the first document is the one just opened.
    const auto closeFirstDocument = [&word] {
        word.get("Documents").call("item", {1}).call("Close");
        word.put("visible", false);
    };
    const auto [opening, converting, saving] = conversionStatusTexts(source, target);
    try {
        status(opening);
        word.get("Documents").call("add");
        word.put("visible", false);
        if (extras.password.empty())
            word.get("Documents").call("Open", {source});
        else
            word.get("Documents").call("Open", {source, {}, {}, {}, extras.password});
        status(converting);
        for (const auto &[name, value] : extras.exportOptions)
            word.get("Documents").call("Item", {1}).call("SetExportOption", {name, value});
        automation::Variant format = formatCode;
        word.get("Documents").call("Item", {1}).call("SaveAs", {target, automation::Variant::byRef(format)});
        status(saving);
    } catch (...) {
        // An error of the closing block replaces the one that brought us here.
        closeFirstDocument();
        throw;
    }
    closeFirstDocument();
}

std::array<std::string, 3> conversionStatusTexts(const std::string &source, const std::string &target)
{
    return {"Opening " + source, "Converting " + source, "Saving " + target};
}
