#include "core/runframe.h"
#include "programs/corsair/corsair.h"

int main(int argc, char** argv) { return carrack::runMain("CORSAIR", argc, argv, carrack::runCorsair); }
