#include "core/runframe.h"
#include "programs/exchange/exchange.h"

int main(int argc, char** argv) { return carrack::runMain("EXCHANGE", argc, argv, carrack::runExchange); }
