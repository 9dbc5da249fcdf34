/*
 * Entry point: hands the arguments to RunConsole and exits with its status.
 */
#include "console/ConsoleProgram.h"

int main(int argc, char** argv) {
    // The status is 0 to 6, or 128 plus the stopping signal.
    return abd::RunConsole(argc, argv);
}
