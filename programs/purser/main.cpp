#include "core/runframe.h"
#include "programs/purser/purser.h"

int main(int argc, char** argv) { return carrack::runMain("PURSER", argc, argv, carrack::runPurser); }
