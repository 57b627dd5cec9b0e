#include "front/capture.h"

int main(int argc, char **argv) { return capture_program(argc, argv); }
