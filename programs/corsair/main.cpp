/*
 * Hands CORSAIR's arguments to runCorsair through the shared runMain.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/corsair/corsair.h"

int main(int argc, char** argv) { return carrack::runMain("CORSAIR", argc, argv, carrack::runCorsair); }
