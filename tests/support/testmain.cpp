// Entry point of the test executables that need nothing before the
// application starts.
#include "testenvironment.h"

int main(int argc, char **argv)
{
    return quintaroTestMain(argc, argv);
}
