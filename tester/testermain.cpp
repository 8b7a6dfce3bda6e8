/*
 * Passes the command line to TesterCommand and returns its exit code.
 */
#include "tester/testercommand.h"

int main(int argc, char **argv)
{
    return TesterCommand::run(argc, argv);
}
