#pragma once

// Makes the main window's pictures available; the program entry and the
// windows call it, once is enough.
void loadUiResources();
