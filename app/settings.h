// The program's two settings: the base addresses of the course site and of
// its video server, compiled in from SITE_ROOT and VIDEO_ROOT.
#pragma once

#include "base/types.h"

// "http://", the course site's host, "/".
const Text& siteRoot();

// "http://", the video server's host, "/vedio/".
const Text& videoRoot();
