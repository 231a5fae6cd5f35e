#include "commandLine.h"
#include "engineCount.h"
#include "Project1.h"
#include "singleInstance.h"
#include "ui.h"
#include "WordEngine.h"

#include <QApplication>

#include <iostream>

int main(int argc, char **argv)
{
    // Before the engine and the display: --help and --version work without either.
    if (const std::optional<int> answered = answerCommandLine(argc, argv, std::cout))
        return *answered;
    startModules();
    // A run converts in one engine per core, as many as the memory holds,
    // each within its share of that memory.
    const std::int64_t available = availableMemory();
    RunEngines = defaultJobs(usableCores(), available);
    WordEngineOptions engineOptions;
    engineOptions.memoryCeiling = engineMemoryCeiling(available, RunEngines);
    registerWordApplication(engineOptions);
    QApplication application(argc, argv);
    // A second start on this display raises the first window instead of stacking another on it.
    SingleInstance instance;
    // The folder a later start names is not opened yet: the window only comes to the front.
    if (instance.passOrListen(folderArgument(argc, argv), [](const std::string &) { bringToFront(Form1); }))
        return 0;
    setUpApplication();
    createForms();
    if (const std::optional<std::string> folder = sourceFolderArgument(argc, argv))
        Form1->setStartFolder(*folder);
    Form1->show();
    const int result = QApplication::exec();
    // The engines take a moment to end: a start meanwhile opens a window of its own.
    instance.stopListening();
    // Nothing waits for an engine still starting: it goes now, not at its start bound.
    if (Form1->engineStarting())
        holdEveryWordEngine(true);
    destroyForms();
    stopModules();
    return result;
}
