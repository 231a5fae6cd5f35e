#include "Project1.h"
#include "WordEngine.h"
#include "ui.h"

#include <QApplication>

int main(int argc, char **argv)
{
    startModules();
    registerWordApplication();
    QApplication application(argc, argv);
    setUpApplication();
    createForms();
    Form1->show();
    const int result = QApplication::exec();
    destroyForms();
    stopModules();
    return result;
}
