#pragma once
// Makes the widget of one template control, placed in pixels.

#include <QWidget>

#include "ui/dialog/DialogTemplate.h"
#include "ui/dialog/DialogUnits.h"

// The control's id is kept in the widget's "controlId" property.
QWidget* CreateControl(const ControlTemplate& control, const CDialogUnits& units, QWidget* parent);
