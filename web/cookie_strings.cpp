#include "web/cookie_strings.h"
