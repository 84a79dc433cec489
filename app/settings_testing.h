// For tests only: point the settings at a server of the test's own.
#pragma once

#include "base/types.h"

void setSettingsForTesting(const Text& siteRoot, const Text& videoRoot);
