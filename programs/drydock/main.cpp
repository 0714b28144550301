#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/drydock/drydock.h"

int main(int argc, char** argv) { return carrack::runMain("DRYDOCK", argc, argv, carrack::runDrydock); }
