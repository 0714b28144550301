#include "core/runframe.h"
#include "programs/drydock/drydock.h"

int main(int argc, char** argv) { return carrack::runMain("DRYDOCK", argc, argv, carrack::runDrydock); }
