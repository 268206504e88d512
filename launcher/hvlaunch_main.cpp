// HVLAUNCH: starts the host's node programs and watches them.
#include "launcher/HvLaunch.h"

int main(int argc, char** argv) { return hv::HvLaunchMain(argc, argv); }
