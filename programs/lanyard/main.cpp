/*
 * Entry point: passes the command line and runLanyard to runMain under the name "LANYARD",
 * returning its result as the exit code.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/lanyard/lanyard.h"

int main(int argc, char** argv) { return carrack::runMain("LANYARD", argc, argv, carrack::runLanyard); }
