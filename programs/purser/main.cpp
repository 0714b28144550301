/*
 * Passes the program name, the arguments and runPurser to the shared run frame.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/purser/purser.h"

int main(int argc, char** argv) { return carrack::runMain("PURSER", argc, argv, carrack::runPurser); }
