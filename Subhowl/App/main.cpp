/*
 * Hands the command line to the app and returns its status.
 */
#include "StandaloneApp.h"

int main(int argc, char** argv) { return StandaloneApp::run(argc, argv); }
