/*
 * Hands over to RunProgram, whose result becomes the exit code.
 */
#include "ui/startup.h"

int main(int argc, char** argv) {
    return perekod::RunProgram(argc, argv);
}
