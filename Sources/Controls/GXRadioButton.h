#pragma once

#include "Sources/Controls/GXCheckBox.h"

// A radio button of the check box's family: the skinned "GX_radio" marks or
// the desktop's style, chosen once when it is made. Buttons of one parent
// exclude each other; the arrow keys move between them, Space chooses.
class GXRadioButton : public GXCheckBox
{
    Q_OBJECT

public:
    static CellClass cellClass();

    explicit GXRadioButton(const QString& title = QString(), QWidget* parent = nullptr, Origin origin = Origin::Code);
};
