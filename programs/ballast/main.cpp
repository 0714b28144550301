/*
 * Program entry: hands the command line and runBallast to runMain.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/ballast/ballast.h"

int main(int argc, char** argv) { return carrack::runMain("BALLAST", argc, argv, carrack::runBallast); }
