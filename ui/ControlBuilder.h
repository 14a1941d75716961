#pragma once
// Makes the widget of one template control, placed in pixels.

#include <QWidget>

#include "ui/DialogTemplate.h"
#include "ui/DialogUnits.h"

// The control's id is kept in the widget's "controlId" property.
QWidget* CreateControl(const ControlTemplate& control, const CDialogUnits& units, QWidget* parent);
