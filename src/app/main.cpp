#include "EnginePool.h"
#include "Project1.h"
#include "WordEngine.h"
#include "commandLine.h"
#include "ui.h"

#include <QApplication>

#include <iostream>

int main(int argc, char **argv)
{
    // Before the engine and the display: --help and --version work without either.
    if (const std::optional<int> answered = answerCommandLine(argc, argv, std::cout))
        return *answered;
    startModules();
    registerWordApplication();
    QApplication application(argc, argv);
    setUpApplication();
    // A run converts in one engine per core, as many as the memory holds.
    RunEngines = defaultJobs(usableCores(), availableMemory());
    createForms();
    Form1->show();
    if (const std::optional<std::string> folder = sourceFolderArgument(argc, argv))
        Form1->openSource(*folder);
    const int result = QApplication::exec();
    destroyForms();
    stopModules();
    return result;
}
