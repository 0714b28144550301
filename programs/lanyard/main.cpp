#include "core/runframe.h"
#include "programs/lanyard/lanyard.h"

int main(int argc, char** argv) { return carrack::runMain("LANYARD", argc, argv, carrack::runLanyard); }
