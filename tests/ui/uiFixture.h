#pragma once

// A main window on the scripted fake Word, with every box and every shell
// call observed instead of shown.

#include "FakeWord.h"
#include "Help.h"
#include "about.h"
#include "messageBox.h"
#include "ui.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct Box
{
    platform::BoxKind kind;
    std::string caption;
    std::string text;
    bool mainWindowVisible;
};

class UiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::setApplicationTitle("Quillmere");
        // Nothing an earlier test's window remembered.
        QSettings().clear();
        platform::setBoxObserver([this](platform::BoxKind kind, const std::string &caption, const std::string &text) {
            boxes.push_back({kind, caption, text, Form1 && Form1->isVisible()});
        });
        setShellOpenObserver([this](const std::string &path) { opened.push_back(path); });
    }

    void TearDown() override
    {
        delete frmAbout;
        frmAbout = nullptr;
        delete Form1;
        Form1 = nullptr;
        stopUi();
        WordPresent = 0;
        DocxCapable = 0;
        OutputFormat = 0;
        uninstallFakeWord();
        platform::setBoxObserver({});
        setShellOpenObserver({});
    }

    // Creates the main window (and the About box) as the program entry does.
    void createForm1(FakeWordScript script = {})
    {
        fake = installFakeWord(std::move(script));
        Form1 = new TForm1;
        Form1->FormCreate();
        Form1->waitForEngine();
        frmAbout = new TfrmAbout;
        frmAbout->FormCreate();
    }

    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const Box &box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    std::shared_ptr<FakeWord> fake;
    std::vector<Box> boxes;
    std::vector<std::string> opened;
};
