#include "experts/expertchild.h"

int main(int argc, char **argv)
{
    return ExpertChild::run(argc, argv);
}
