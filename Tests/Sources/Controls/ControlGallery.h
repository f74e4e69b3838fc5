#pragma once

class QWidget;

// Every control of the application in its states (enabled, disabled, on,
// pressed, selected, active), in the look the run chose, on one page: for a
// person to look at (control-gallery) and for the tests to walk.
QWidget* makeControlGallery(QWidget* parent = nullptr);
