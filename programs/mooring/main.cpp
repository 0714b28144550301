/*
 * Starts MOORING by handing its arguments to runMooring through runMain.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/mooring/mooring.h"

int main(int argc, char** argv) { return carrack::runMain("MOORING", argc, argv, carrack::runMooring); }
