#pragma once

// Routes Enter and Escape, before the focused widget sees them, to the
// TAdvButton of the same form that takes them (the focused button or the
// default button for Enter, the cancel button for Escape). Installed once for
// the application by the first button.
void InstallDialogKeyRouter();
