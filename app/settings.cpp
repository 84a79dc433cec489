// The two base addresses, from the generated header, with a test override.
#include "app/settings.h"

#include "app/settings_testing.h"
#include "settings_values.h"

namespace {

Text& siteRootValue() {
  static Text value = SITE_ROOT_SETTING;
  return value;
}

Text& videoRootValue() {
  static Text value = VIDEO_ROOT_SETTING;
  return value;
}

}  // namespace

const Text& siteRoot() { return siteRootValue(); }
const Text& videoRoot() { return videoRootValue(); }

void setSettingsForTesting(const Text& siteRoot, const Text& videoRoot) {
  siteRootValue() = siteRoot;
  videoRootValue() = videoRoot;
}
