/*
 * Defines the one global configuration index, which starts out empty.
 */
#include "src/hw/src/json/headers/ConfigFileUtils.h"

ConfigFileInfo configFileInfo;
