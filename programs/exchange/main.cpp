/*
 * Passes the program's arguments to runExchange through runMain, under the name EXCHANGE.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"
#include "programs/exchange/exchange.h"

int main(int argc, char** argv) { return carrack::runMain("EXCHANGE", argc, argv, carrack::runExchange); }
