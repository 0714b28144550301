/*
 * Entry point: runs runTrawler through the shared runMain under the name TRAWLER.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/trawler/trawler.h"

int main(int argc, char** argv) { return carrack::runMain("TRAWLER", argc, argv, carrack::runTrawler); }
