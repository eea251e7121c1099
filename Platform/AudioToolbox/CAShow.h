#pragma once

#include <cstdio>

// Prints a description of a music sequence (its tracks, their properties and events) to the console
// (standard error), or to a file. Anything that is not a live sequence handle prints nothing.
void CAShow(void* inObject);
void CAShowFile(void* inObject, FILE* inFile);
