#include "text/utf8_to_gbk.h"
