/*
 * The program name, the arguments and runRigging are handed to runMain, whose result becomes the
 * exit status.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/rigging/rigging.h"

int main(int argc, char** argv) { return carrack::runMain("RIGGING", argc, argv, carrack::runRigging); }
