#pragma once

#include <QWidget>
#include <memory>

// Before the application object: the offscreen platform unless a display was
// chosen, 96 dots per inch, no scaling.
void PinQtForTests();
// After it: the Fusion style and its standard palette.
void PinStyleForTests();

// A shown, active top-level form for focus and keyboard tests.
std::unique_ptr<QWidget> NewActiveForm();
void ActivateForm(QWidget* form);
