/*
 * Hands the command line to RunProgram and returns its result as the process's exit code.
 */
#include "app/Program.h"

int main(int argc, char** argv) {
    return abd::RunProgram(argc, argv);
}
