// Forced into the test-only build of the wizard: the wizard hands each name
// it releases to the test, which frees it after looking at it.
#pragma once

void RecordReleasedName(wchar_t* name);
