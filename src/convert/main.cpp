/*
 * Passes the arguments after the program name to the convert command.
 */
#include "convertCommand.h"

int main(int argc, char *argv[])
{
    return runConvertCommand(std::vector<std::string>(argv + 1, argv + argc));
}
