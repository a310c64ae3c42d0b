// Kavrel, the device module for network cameras: started by Nimbrel through its launcher.
#include "ModuleMain.h"

int main(int argc, char** argv) { return kavrel::KavrelMain(argc, argv); }
