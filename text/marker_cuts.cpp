#include "text/marker_cuts.h"
