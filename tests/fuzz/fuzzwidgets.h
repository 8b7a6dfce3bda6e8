#pragma once

// A widget application on the offscreen platform for the targets that paint; made once and
// kept to the end of the process.
void ensureFuzzWidgetApplication();
