// The step list's private clipboard format: the name it is registered under.
// The editor never offers data of it; nothing else depends on it.
#pragma once

#define LIGHT_PATTERN_FORMAT L"{6F1C2E0B-7D44-4A52-9B3E-C1A8D5E27F90} Corvex Light pattern step"
