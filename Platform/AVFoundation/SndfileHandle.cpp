/*
 * Closes a libsndfile file when its handle drops it, ignoring sf_close's result.
 */
#include "SndfileHandle.h"

#include <sndfile.h>

void SndfileCloser::operator()(sf_private_tag* file) const { sf_close(file); }
