#include "experts/expertchild.h"
#include "experts/testerchild.h"

#include <cstring>

int main(int argc, char **argv)
{
    // One program for both: a test's expert lives under the same limits as a live one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tester") == 0)
            return TesterChild::run(argc, argv);
    }
    return ExpertChild::run(argc, argv);
}
