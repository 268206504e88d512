#include "nodes/DemoNode.h"

int main(int argc, char** argv) { return hv::HvsrvMain(argc, argv); }
