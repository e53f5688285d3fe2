#pragma once

// Lets the window process its pending events, as long operations do at fixed
// points so the program stays responsive on its single thread.
void DoEvents();
