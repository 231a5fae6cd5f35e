#pragma once

// The program entry's steps, in the order main() takes them.

// The modules' start-up code: TFiles first, fixMxArrayBug last of all.
void startModules();
// The application's title and icon, and the pump that keeps windows painted
// while the engine works. Needs the QApplication.
void setUpApplication();
// The four windows, in order; each instance variable is set before the
// window's FormCreate runs.
void createForms();
// Destroys the windows, last created first.
void destroyForms();
// The modules' shutdown code, in the reverse of start-up order.
void stopModules();
