// The program entry on POSIX: the arguments are already bytes, handed over as they are.
#include "start.h"

int main(int argc, char** argv) { return launcher::starten(argc, argv); }
