/*
 * Hands the command line to runGalleon through the shared program runner.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/galleon/galleon.h"

int main(int argc, char** argv) { return carrack::runMain("GALLEON", argc, argv, carrack::runGalleon); }
